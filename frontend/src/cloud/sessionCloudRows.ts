// Conversion between a roast session and its row in the hosted service, and
// the newer-wins plan of a full synchronisation. Rows from the service are
// outside input: every field is type-checked before it reaches a store.
import { SESSION_NUMBER_COLUMNS, SESSION_TEXT_COLUMNS, type RoastSession } from '../model/roastSession';
import { normalizeTimestamp } from '../model/sessionRecords';

const TEXT_FIELDS = [
  ...SESSION_TEXT_COLUMNS,
  ['startTime', 'start_time'],
  ['createdAt', 'created_at'],
  ['updatedAt', 'updated_at'],
] as const;
const NUMBER_FIELDS = SESSION_NUMBER_COLUMNS;

export type CloudRow = Record<string, unknown>;

export function sessionToCloudRow(session: RoastSession, userId: string): CloudRow {
  const row: CloudRow = {
    id: session.id,
    user_id: userId,
    bean_id: session.beanId ?? '',
    roaster_id: session.roasterId ?? '',
    charge_temp: session.chargeTemp ?? 0,
    charge_weight: session.chargeWeight ?? 0,
    notes: session.notes ? session.notes : null,
  };
  for (const [field, column] of TEXT_FIELDS) row[column] = session[field] ?? null;
  for (const [field, column] of NUMBER_FIELDS) row[column] = session[field] ?? null;
  return row;
}

const MAX_TEXT = 10_000;
const isText = (v: unknown): v is string => typeof v === 'string' && v.length <= MAX_TEXT;
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

// Answers null for a row that is not a usable session (no id, no times,
// wrongly typed fields) so one bad row never corrupts the local list.
export function sessionFromCloudRow(row: CloudRow): RoastSession | null {
  if (!isText(row.id) || row.id === '') return null;
  if (!isText(row.start_time) || !isText(row.created_at) || !isText(row.updated_at)) return null;
  const session: RoastSession = {
    id: row.id,
    beanId: isText(row.bean_id) ? row.bean_id : '',
    roasterId: isText(row.roaster_id) ? row.roaster_id : '',
    chargeTemp: isNumber(row.charge_temp) ? row.charge_temp : 0,
    chargeWeight: isNumber(row.charge_weight) ? row.charge_weight : 0,
    notes: isText(row.notes) ? row.notes : '',
    startTime: row.start_time,
    createdAt: row.created_at,
    updatedAt: row.updated_at,
  };
  for (const [field, column] of TEXT_FIELDS) {
    const value = row[column];
    if (value === null || value === undefined) continue;
    if (!isText(value)) return null;
    (session as unknown as Record<string, string>)[field] = value;
  }
  for (const [field, column] of NUMBER_FIELDS) {
    const value = row[column];
    if (value === null || value === undefined) continue;
    if (!isNumber(value)) return null;
    (session as unknown as Record<string, number>)[field] = value;
  }
  session.createdAt = normalizeTimestamp(session.createdAt);
  session.updatedAt = normalizeTimestamp(session.updatedAt);
  return session;
}

// Newer wins by instant; times that cannot be read count as oldest.
export function compareUpdated(cloudUpdatedAt: string, localUpdatedAt: string): 'cloud' | 'local' | 'equal' {
  const cloud = Date.parse(cloudUpdatedAt);
  const local = Date.parse(localUpdatedAt);
  const c = Number.isNaN(cloud) ? -Infinity : cloud;
  const l = Number.isNaN(local) ? -Infinity : local;
  if (c === l) return 'equal';
  return c > l ? 'cloud' : 'local';
}

export type SyncStep =
  | { kind: 'push'; session: RoastSession }
  | { kind: 'pull'; row: CloudRow; session: RoastSession }
  | { kind: 'skipDeleted'; id: string }
  | { kind: 'deleteLocal'; id: string; deletedAt: string }
  | { kind: 'overwriteLocal'; row: CloudRow; session: RoastSession }
  | { kind: 'pushNewer'; session: RoastSession }
  | { kind: 'inSync'; session: RoastSession }
  | { kind: 'invalid'; id: string };

// The plan of a full synchronisation: local-only sessions first (pushed),
// then cloud-only rows in cloud order, then sessions on both sides.
export function planFullSync(local: readonly RoastSession[], cloudRows: readonly CloudRow[]): SyncStep[] {
  const cloudById = new Map<string, CloudRow>();
  for (const row of cloudRows) if (isText(row.id)) cloudById.set(row.id, row);
  const localIds = new Set(local.map((s) => s.id));
  const steps: SyncStep[] = [];
  for (const session of local) if (!cloudById.has(session.id)) steps.push({ kind: 'push', session });
  for (const row of cloudRows) {
    const id = isText(row.id) ? row.id : '';
    if (localIds.has(id)) continue;
    if (row.deleted_at) {
      steps.push({ kind: 'skipDeleted', id });
      continue;
    }
    const session = sessionFromCloudRow(row);
    steps.push(session ? { kind: 'pull', row, session } : { kind: 'invalid', id });
  }
  for (const session of local) {
    const row = cloudById.get(session.id);
    if (!row) continue;
    if (isText(row.deleted_at) && row.deleted_at !== '') {
      steps.push({ kind: 'deleteLocal', id: session.id, deletedAt: row.deleted_at });
      continue;
    }
    const cloudSession = sessionFromCloudRow(row);
    if (!cloudSession) {
      steps.push({ kind: 'invalid', id: session.id });
      continue;
    }
    const newer = compareUpdated(String(row.updated_at), session.updatedAt);
    if (newer === 'cloud') steps.push({ kind: 'overwriteLocal', row, session: cloudSession });
    else if (newer === 'local') steps.push({ kind: 'pushNewer', session });
    else steps.push({ kind: 'inSync', session });
  }
  return steps;
}
