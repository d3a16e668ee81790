// Roasters mirrored to the hosted service: each local change is pushed in the
// background; a failure is only logged and never blocks the local write.
import i18n from 'i18next';
import { normalizeCommandMap } from '../model/commandMap';
import { dbExecuteBatch, dbQuery, type SqlStatement, type SqlValue } from '../bindings/database';
import { failureText } from '../bindings/failure';
import type { RoasterRecord } from '../model/roasterRecord';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { cloudClient } from '../cloudClient/cloudClient';
import { currentUserId } from '../cloudClient/currentUserId';

const mapText = (map: unknown) => (map === undefined || map === null ? null : JSON.stringify(map));

export function roasterToCloudRow(roaster: RoasterRecord, userId: string): Record<string, unknown> {
  return {
    id: roaster.id,
    user_id: userId,
    name: roaster.name,
    manufacturer: roaster.manufacturer,
    model: roaster.model,
    capacity: roaster.capacity,
    heat_source: roaster.heatSource,
    connection_type: roaster.connectionType,
    port_name: roaster.portName ?? null,
    baud_rate: roaster.baudRate ?? null,
    ip_address: roaster.ipAddress ?? null,
    default_port: roaster.defaultPort ?? null,
    wifi_address: roaster.wifiAddress ?? null,
    wifi_port: roaster.wifiPort ?? null,
    use_external_access: roaster.useExternalAccess ?? false,
    external_access_url: roaster.externalAccessUrl ?? null,
    external_port: roaster.externalPort ?? null,
    sampling_interval: roaster.samplingInterval ?? null,
    wifi_sampling_interval: roaster.wifiSamplingInterval ?? null,
    external_sampling_interval: roaster.externalSamplingInterval ?? null,
    protocol: roaster.protocol,
    preset_id: roaster.presetId ?? null,
    register_map: mapText(roaster.registerMap),
    switch_command_map: mapText(roaster.switchCommandMap),
    control_command_map: mapText(roaster.controlCommandMap),
    is_active: roaster.isActive,
    created_at: roaster.createdAt,
    updated_at: roaster.updatedAt,
    // A roaster pushed is one in use here: an edit after another device
    // deleted it brings it back instead of being deleted at the next sync.
    deleted_at: null,
  };
}

export async function pushRoasterToCloud(roaster: RoasterRecord): Promise<void> {
  if (!useGeneralSettingsStore.getState().autoSyncEnabled) return;
  try {
    const userId = await currentUserId('[roaster-sync]');
    if (!userId) return;
    const { error } = await cloudClient.from('roasters').upsert(roasterToCloudRow(roaster, userId), { onConflict: 'id' });
    if (error) console.error('[roaster-sync] push failed:', error.message);
  } catch (failure) {
    console.error('[roaster-sync] push failed:', failure);
  }
}

export async function softDeleteRoasterInCloud(id: string): Promise<void> {
  try {
    const { error } = await cloudClient.from('roasters').update({ deleted_at: new Date().toISOString() }).eq('id', id);
    if (error) console.error('[roaster-sync] soft-delete failed:', error.message);
  } catch (failure) {
    console.error('[roaster-sync] soft-delete failed:', failure);
  }
}

export interface RoasterSyncResult {
  pushed: number;
  pulled: number;
  updated: number;
  synced: number;
  deleted: number;
  errors: string[];
}

const cloudText = (value: unknown) => (typeof value === 'string' ? value : undefined);
const cloudNumber = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : undefined);
const cloudMap = (value: unknown) => {
  if (value === null || value === undefined) return undefined;
  return (typeof value === 'string' ? JSON.parse(value) : value) as never;
};

export function roasterFromCloudRow(row: Record<string, unknown>): RoasterRecord {
  return {
    id: String(row.id),
    name: cloudText(row.name) ?? '',
    manufacturer: cloudText(row.manufacturer) ?? '',
    model: cloudText(row.model) ?? '',
    capacity: cloudNumber(row.capacity) ?? 0,
    heatSource: cloudText(row.heat_source) ?? 'gas',
    connectionType: cloudText(row.connection_type) ?? 'serial',
    portName: cloudText(row.port_name),
    baudRate: cloudNumber(row.baud_rate),
    ipAddress: cloudText(row.ip_address),
    defaultPort: cloudNumber(row.default_port),
    wifiAddress: cloudText(row.wifi_address),
    wifiPort: cloudNumber(row.wifi_port),
    useExternalAccess: row.use_external_access === true,
    externalAccessUrl: cloudText(row.external_access_url),
    externalPort: cloudNumber(row.external_port),
    samplingInterval: cloudNumber(row.sampling_interval),
    wifiSamplingInterval: cloudNumber(row.wifi_sampling_interval),
    externalSamplingInterval: cloudNumber(row.external_sampling_interval),
    protocol: cloudText(row.protocol) ?? 'modbus',
    presetId: cloudText(row.preset_id),
    registerMap: cloudMap(row.register_map),
    switchCommandMap: normalizeCommandMap(cloudMap(row.switch_command_map)),
    controlCommandMap: normalizeCommandMap(cloudMap(row.control_command_map)),
    isActive: row.is_active === true,
    createdAt: cloudText(row.created_at) ?? new Date().toISOString(),
    updatedAt: cloudText(row.updated_at) ?? new Date().toISOString(),
  };
}

// Fields a cloud copy may lack that the local roaster keeps.
const LOCAL_FALLBACKS = [
  'wifiAddress', 'wifiPort', 'externalAccessUrl', 'externalPort',
  'defaultPort', 'samplingInterval', 'wifiSamplingInterval', 'externalSamplingInterval',
] as const;

const UPSERT_COLUMNS = [
  'id', 'name', 'manufacturer', 'model', 'capacity', 'heat_source', 'connection_type', 'port_name', 'baud_rate',
  'ip_address', 'default_port', 'wifi_address', 'wifi_port', 'use_external_access', 'external_access_url',
  'external_port', 'sampling_interval', 'wifi_sampling_interval', 'external_sampling_interval', 'protocol',
  'register_map', 'switch_command_map', 'control_command_map', 'preset_id', 'is_active', 'created_at', 'updated_at', 'synced_at',
];
export const UPSERT_ROASTER_SQL =
  `INSERT INTO roasters (${UPSERT_COLUMNS.join(', ')}) VALUES (${UPSERT_COLUMNS.map((_, i) => `?${i + 1}`).join(',')}) ` +
  `ON CONFLICT(id) DO UPDATE SET ${UPSERT_COLUMNS.filter((c) => c !== 'id' && c !== 'created_at')
    .map((c) => `${c}=excluded.${c}`)
    .join(', ')}`;

function upsertParams(roaster: RoasterRecord, syncedAt: string | null): SqlValue[] {
  const row = roasterToCloudRow(roaster, '');
  return UPSERT_COLUMNS.map((column) => {
    if (column === 'synced_at') return syncedAt;
    const value = row[column];
    if (typeof value === 'boolean') return value ? 1 : 0;
    return (value ?? null) as SqlValue;
  });
}

/** The connections section's Sync: the service's copy wins, except for is_active, which stays local; local-only roasters are pushed. */
export async function syncRoasters(local: RoasterRecord[]): Promise<{ result: RoasterSyncResult; roasters: RoasterRecord[] }> {
  const result: RoasterSyncResult = { pushed: 0, pulled: 0, updated: 0, synced: 0, deleted: 0, errors: [] };
  const userId = await currentUserId('[roaster-sync]');
  if (!userId) {
    result.errors.push(i18n.t('auth:loginRequired'));
    return { result, roasters: local };
  }
  const { data: cloudRows, error } = await cloudClient.from('roasters').select('*').eq('user_id', userId).is('deleted_at', null);
  if (error) {
    console.error('[roaster-sync] pull failed:', error.message);
    result.errors.push(error.message ? i18n.t('error:serverQueryFailed', { message: error.message }) : i18n.t('error:genericError'));
    return { result, roasters: local };
  }
  const syncedAt = new Map<string, string | null>();
  try {
    for (const row of await dbQuery<{ id: string; synced_at: string | null }>('SELECT id, synced_at FROM roasters')) syncedAt.set(row.id, row.synced_at);
  } catch {
    // None known: every local-only roaster counts as new.
  }
  const softDeleted = new Set<string>();
  const deletedRows = await cloudClient.from('roasters').select('id').eq('user_id', userId).not('deleted_at', 'is', null);
  for (const row of (deletedRows.data ?? []) as { id: string }[]) softDeleted.add(row.id);

  const cloud = new Map(((cloudRows ?? []) as Record<string, unknown>[]).map((row) => [String(row.id), roasterFromCloudRow(row)]));
  const answer: RoasterRecord[] = [];
  const onService = new Set<string>();
  const removed: string[] = [];
  for (const roaster of local) {
    if (cloud.has(roaster.id)) continue;
    if (softDeleted.has(roaster.id) || syncedAt.get(roaster.id)) {
      const why = softDeleted.has(roaster.id) ? 'server-deleted' : 'server-missing';
      console.info(`[roaster-sync] ${why}, removing local:`, roaster.id.slice(0, 8), roaster.name);
      removed.push(roaster.id);
      continue;
    }
    const { error: pushError } = await cloudClient.from('roasters').upsert(roasterToCloudRow(roaster, userId), { onConflict: 'id' });
    if (pushError) {
      result.errors.push(i18n.t('error:pushFailed', { name: roaster.name, message: pushError.message }));
    } else {
      result.pushed += 1;
      onService.add(roaster.id);
    }
    answer.push(roaster);
  }
  for (const [id, cloudRoaster] of cloud) {
    const mine = local.find((roaster) => roaster.id === id);
    onService.add(id);
    if (!mine) {
      // Which roaster this device drives is its own choice: a newcomer waits to be activated here.
      result.pulled += 1;
      answer.push({ ...cloudRoaster, isActive: false });
      continue;
    }
    if (mine.updatedAt !== cloudRoaster.updatedAt) result.updated += 1;
    else result.synced += 1;
    const kept = { ...cloudRoaster, isActive: mine.isActive };
    for (const key of LOCAL_FALLBACKS) if (kept[key] === undefined) (kept as Record<string, unknown>)[key] = mine[key];
    answer.push(kept);
  }

  const now = new Date().toISOString();
  const statements: SqlStatement[] = [
    ...removed.map((id) => ({ sql: 'DELETE FROM roasters WHERE id = ?1', params: [id] as SqlValue[] })),
    ...answer.map((roaster) => ({
      sql: UPSERT_ROASTER_SQL,
      params: upsertParams(roaster, onService.has(roaster.id) ? now : (syncedAt.get(roaster.id) ?? null)),
    })),
  ];
  // Removals, stamps and the merged rows commit together.
  try {
    await dbExecuteBatch(statements);
    result.deleted = removed.length;
    if (removed.length > 0) console.info('[roaster-sync] removed', removed.length, 'server-deleted roasters from local DB');
  } catch (failure) {
    console.error('[useRoasters] sync upsert failed:', failure);
    result.errors.push(failureText(failure));
    return { result, roasters: local };
  }
  return { result, roasters: answer };
}
