// Roasters mirrored to the hosted service: each local change is pushed in the
// background; a failure is only logged and never blocks the local write.
import type { RoasterRecord } from '../roasters/roasterRecord';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { cloudClient } from './cloudClient';
import { currentUserId } from './currentUserId';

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
