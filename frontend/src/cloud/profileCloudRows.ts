// Conversion between a profile (with its triggers) and its rows in the hosted
// service, and the newer-wins plan of the profile list's Sync. Rows from the
// service are outside input: a row that fails any check is refused whole, so
// it never replaces or mixes into a local profile.
import type { DbRow, SqlStatement, SqlValue } from '../bindings/database';
import { parseJsonList, parseJsonValue } from '../bindings/json';
import { sanitizeSetpoints } from '../model/interpolateSetpoint';
import { actionFrom, conditionFrom } from '../model/triggerRows';
import {
  defaultProfileEvents,
  type ProfileCurvePoint,
  type ProfileEvents,
  type ProfileRecord,
} from '../model/profileRecord';
import type { TriggerRecord } from '../model/triggerRecord';
import { compareUpdated, type CloudRow } from './sessionCloudRows';

export interface PulledProfile {
  profile: ProfileRecord;
  triggers: TriggerRecord[];
}

const MAX_TEXT = 10_000;
const MAX_JSON_TEXT = 5_000_000;
const MAX_LIST = 100_000;
const OPERATIONS = new Set(['gte', 'lte', 'eq', 'gt', 'lt']);
const CRACK_TYPES = new Set(['first_crack', 'second_crack']);

const isText = (v: unknown, max = MAX_TEXT): v is string => typeof v === 'string' && v.length <= max;
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isInstant = (v: unknown): v is string => isText(v) && !Number.isNaN(Date.parse(v));
const isMissing = (v: unknown) => v === null || v === undefined;
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

class RowError extends Error {}
function check(condition: boolean, what: string): asserts condition {
  if (!condition) throw new RowError(what);
}

const optionalText = (row: CloudRow, column: string): string | undefined => {
  const value = row[column];
  if (isMissing(value)) return undefined;
  check(isText(value), column);
  return value;
};
const optionalNumber = (row: CloudRow, column: string): number | undefined => {
  const value = row[column];
  if (isMissing(value)) return undefined;
  check(isNumber(value), column);
  return value;
};
const numberOrZero = (row: CloudRow, column: string) => optionalNumber(row, column) ?? 0;
const flagOrFalse = (row: CloudRow, column: string): boolean => {
  const value = row[column];
  if (isMissing(value)) return false;
  check(typeof value === 'boolean', column);
  return value;
};

// JSON arrives as text (the profile blobs) or as a value (trigger lists); an
// oversized text is refused before it is parsed.
function jsonOf(value: unknown, column: string): unknown {
  check(!(typeof value === 'string' && value.length > MAX_JSON_TEXT), column);
  try {
    return parseJsonValue(value);
  } catch {
    throw new RowError(column);
  }
}

function curvePointsOf(value: unknown): ProfileCurvePoint[] {
  if (isMissing(value)) return [];
  const rows = jsonOf(value, 'curve_points_json');
  check(Array.isArray(rows) && rows.length <= MAX_LIST, 'curve_points_json');
  return rows.map((row: unknown) => {
    check(Array.isArray(row) && row.length >= 2, 'curve_points_json');
    const [timestamp, targetBt, targetRor, power, airflow] = row as unknown[];
    check(isNumber(timestamp) && isNumber(targetBt), 'curve_points_json');
    const point: ProfileCurvePoint = { timestamp, targetBt };
    for (const [key, v] of [['targetRor', targetRor], ['power', power], ['airflow', airflow]] as const) {
      if (isMissing(v)) continue;
      check(isNumber(v), 'curve_points_json');
      point[key] = v;
    }
    return point;
  });
}

function eventsOf(value: unknown): ProfileEvents {
  if (isMissing(value)) return defaultProfileEvents();
  const parsed = jsonOf(value, 'events_json');
  check(isObject(parsed), 'events_json');
  const list = (key: string) => {
    const items = parsed[key] ?? [];
    check(Array.isArray(items) && items.length <= MAX_LIST && items.every(isObject), 'events_json');
    return items as Record<string, unknown>[];
  };
  return {
    cracks: list('cracks').map((c) => {
      check(isText(c.id) && CRACK_TYPES.has(c.type as string) && isNumber(c.time), 'events_json');
      return { id: c.id, type: c.type as 'first_crack' | 'second_crack', time: c.time };
    }),
    notes: list('notes').map((n) => {
      check(isText(n.id) && isNumber(n.time) && isText(n.text), 'events_json');
      return { id: n.id, time: n.time, text: n.text };
    }),
    phases: list('phases').map((p) => {
      check(isText(p.id) && isText(p.name) && isNumber(p.startTime) && isNumber(p.endTime), 'events_json');
      return { id: p.id, name: p.name, startTime: p.startTime, endTime: p.endTime };
    }),
  };
}

/** A cloud profile row as a record; throws naming the first column that fails its check. */
export function profileFromCloudRow(row: CloudRow): ProfileRecord {
  check(isText(row.id) && row.id !== '', 'id');
  check(isText(row.name), 'name');
  check(isInstant(row.created_at), 'created_at');
  check(isInstant(row.updated_at), 'updated_at');
  const description = optionalText(row, 'description') ?? '';
  const setpoints = isMissing(row.setpoints_json) ? {} : sanitizeSetpoints(jsonOf(row.setpoints_json, 'setpoints_json'));
  return {
    id: row.id,
    name: row.name,
    description,
    beanId: optionalText(row, 'bean_id'),
    roasterId: optionalText(row, 'roaster_id'),
    isAiGenerated: flagOrFalse(row, 'is_ai_generated'),
    targetRoastLevel: optionalText(row, 'target_roast_level') ?? 'medium',
    chargeTemp: numberOrZero(row, 'charge_temp'),
    turningPointTemp: numberOrZero(row, 'turning_point_temp'),
    firstCrackTemp: numberOrZero(row, 'first_crack_temp'),
    dropTemp: numberOrZero(row, 'drop_temp'),
    totalTime: numberOrZero(row, 'total_time'),
    dryingPhaseEnd: numberOrZero(row, 'drying_phase_end'),
    mailardPhaseEnd: numberOrZero(row, 'mailard_phase_end'),
    developmentTime: numberOrZero(row, 'development_time'),
    curvePoints: curvePointsOf(row.curve_points_json),
    startWeight: optionalNumber(row, 'start_weight'),
    endWeight: optionalNumber(row, 'end_weight'),
    expectedWeightLoss: optionalNumber(row, 'expected_weight_loss'),
    useRpm: flagOrFalse(row, 'use_rpm'),
    referenceRoastId: optionalText(row, 'reference_roast_id'),
    isFavorite: flagOrFalse(row, 'is_favorite'),
    setpoints,
    events: eventsOf(row.events_json),
    createdAt: row.created_at,
    updatedAt: row.updated_at,
  };
}

/** A cloud trigger row as a record; throws when any field or any condition or action is unusable. */
export function triggerFromCloudRow(row: CloudRow): TriggerRecord {
  check(isText(row.id) && row.id !== '', 'trigger id');
  check(isText(row.profile_id), 'trigger profile_id');
  check(isText(row.name), 'trigger name');
  check(isInstant(row.created_at) && isInstant(row.updated_at), 'trigger times');
  check(isMissing(row.display_order) || (Number.isInteger(row.display_order) && (row.display_order as number) >= 0), 'trigger display_order');
  let conditions;
  let actions;
  try {
    conditions = parseJsonList(jsonOf(row.conditions, 'trigger conditions')).map(conditionFrom);
    actions = parseJsonList(jsonOf(row.actions, 'trigger actions')).map(actionFrom);
  } catch (failure) {
    throw new RowError(failure instanceof RowError ? failure.message : 'trigger conditions or actions');
  }
  check(conditions.length <= MAX_LIST && actions.length <= MAX_LIST, 'trigger size');
  check(conditions.every((c) => OPERATIONS.has(c.operation)), 'trigger operation');
  return {
    id: row.id,
    profileId: row.profile_id,
    name: row.name,
    enabled: flagOrFalse(row, 'enabled'),
    beforeTP: flagOrFalse(row, 'before_tp'),
    persistAfterStop: flagOrFalse(row, 'persist_after_stop'),
    conditions,
    actions,
    order: (row.display_order as number | null) ?? 0,
    createdAt: row.created_at,
    updatedAt: row.updated_at,
  };
}

/** A cloud profile with its triggers; a bad trigger refuses the whole profile, since its triggers are written as one list. */
export function pulledProfileFrom(row: CloudRow, triggerRows: readonly CloudRow[]): PulledProfile {
  const profile = profileFromCloudRow(row);
  const triggers = triggerRows.map(triggerFromCloudRow);
  check(triggers.every((trigger) => trigger.profileId === profile.id), 'trigger profile_id');
  return { profile, triggers: triggers.sort((a, b) => a.order - b.order) };
}

export function profileToCloudRow(profile: ProfileRecord, userId: string): CloudRow {
  return {
    id: profile.id,
    user_id: userId,
    name: profile.name,
    description: profile.description ?? '',
    bean_id: profile.beanId ?? null,
    roaster_id: profile.roasterId ?? null,
    is_ai_generated: profile.isAiGenerated,
    target_roast_level: profile.targetRoastLevel,
    charge_temp: profile.chargeTemp,
    turning_point_temp: profile.turningPointTemp,
    first_crack_temp: profile.firstCrackTemp,
    drop_temp: profile.dropTemp,
    total_time: profile.totalTime,
    drying_phase_end: profile.dryingPhaseEnd,
    mailard_phase_end: profile.mailardPhaseEnd,
    development_time: profile.developmentTime,
    start_weight: profile.startWeight ?? null,
    expected_weight_loss: profile.expectedWeightLoss ?? null,
    end_weight: profile.endWeight ?? null,
    use_rpm: profile.useRpm,
    reference_roast_id: profile.referenceRoastId ?? null,
    is_favorite: profile.isFavorite ?? false,
    created_at: profile.createdAt,
    updated_at: profile.updatedAt,
  };
}

const curveRows = (points: readonly ProfileCurvePoint[]) =>
  points.map((p) => [p.timestamp, p.targetBt, p.targetRor ?? null, p.power ?? null, p.airflow ?? null]);
const hasSetpoints = (profile: ProfileRecord) => Object.values(profile.setpoints ?? {}).some((list) => list.length > 0);
const hasEvents = (profile: ProfileRecord) => (profile.events?.cracks.length ?? 0) > 0 || (profile.events?.notes.length ?? 0) > 0;

/**
 * The three JSON texts sent with a profile. A list record holds no curve,
 * setpoints or events until it is opened, so the stored column stands in.
 */
export function profileBlobs(profile: ProfileRecord, stored: DbRow | undefined): Record<string, SqlValue> {
  return {
    curve_points_json: profile.curvePoints.length > 0 ? JSON.stringify(curveRows(profile.curvePoints)) : (stored?.curve_points_json ?? null),
    setpoints_json: hasSetpoints(profile) ? JSON.stringify(profile.setpoints) : (stored?.setpoints_json ?? null),
    events_json: hasEvents(profile) ? JSON.stringify(profile.events) : (stored?.events_json ?? null),
  };
}

// Stored trigger text that cannot be parsed travels as an empty list rather
// than stopping the profile's push.
const storedJson = (value: SqlValue) => {
  try {
    return parseJsonList(value);
  } catch {
    return [];
  }
};

/** A stored profile_triggers row as the service's trigger row. */
export function triggerToCloudRow(row: DbRow): CloudRow {
  return {
    id: row.id,
    profile_id: row.profile_id,
    name: row.name,
    enabled: row.enabled === 1,
    before_tp: row.before_tp === 1,
    persist_after_stop: row.persist_after_stop === 1,
    conditions: storedJson(row.conditions),
    actions: storedJson(row.actions),
    display_order: row.display_order,
    created_at: row.created_at,
    updated_at: row.updated_at,
  };
}

// Product fields are not on the service: an upsert keeps the local ones
// instead of replacing the row (which would also drop them).
const PROFILE_COLUMNS = [
  'id', 'name', 'description', 'bean_id', 'roaster_id', 'is_ai_generated', 'target_roast_level', 'charge_temp',
  'turning_point_temp', 'first_crack_temp', 'drop_temp', 'total_time', 'drying_phase_end', 'mailard_phase_end',
  'development_time', 'start_weight', 'expected_weight_loss', 'end_weight', 'use_rpm', 'reference_roast_id',
  'is_favorite', 'created_at', 'updated_at', 'synced_at',
];
export const PULLED_PROFILE_SQL = `INSERT INTO roast_profiles (${PROFILE_COLUMNS.join(', ')}) VALUES (${PROFILE_COLUMNS.map((_, i) => `?${i + 1}`).join(', ')}) ON CONFLICT(id) DO UPDATE SET ${PROFILE_COLUMNS.slice(1).map((c) => `${c} = excluded.${c}`).join(', ')}`;
export const PULLED_BLOBS_SQL = 'UPDATE roast_profiles SET curve_points_json = ?1, setpoints_json = ?2, events_json = ?3 WHERE id = ?4';
export const DELETE_TRIGGERS_SQL = 'DELETE FROM profile_triggers WHERE profile_id = ?1';
export const DELETE_PROFILE_SQL = 'DELETE FROM roast_profiles WHERE id = ?1';
export const PULLED_TRIGGER_SQL =
  'INSERT INTO profile_triggers (id, profile_id, name, enabled, before_tp, persist_after_stop, conditions, actions, display_order, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)';

const orNull = (v: SqlValue | undefined): SqlValue => (v === undefined ? null : v);

/** The statements that store one pulled profile with exactly its cloud triggers. */
export function pulledProfileStatements({ profile: p, triggers }: PulledProfile, now: string): SqlStatement[] {
  const events = hasEvents(p) || p.events.phases.length > 0 ? JSON.stringify(p.events) : null;
  return [
    {
      sql: PULLED_PROFILE_SQL,
      params: [
        p.id, p.name, p.description, orNull(p.beanId), orNull(p.roasterId), p.isAiGenerated ? 1 : 0, p.targetRoastLevel, p.chargeTemp,
        p.turningPointTemp, p.firstCrackTemp, p.dropTemp, p.totalTime, p.dryingPhaseEnd, p.mailardPhaseEnd, p.developmentTime,
        orNull(p.startWeight), orNull(p.expectedWeightLoss), orNull(p.endWeight), p.useRpm ? 1 : 0, orNull(p.referenceRoastId),
        p.isFavorite ? 1 : 0, p.createdAt, p.updatedAt, now,
      ],
    },
    {
      sql: PULLED_BLOBS_SQL,
      params: [
        p.curvePoints.length > 0 ? JSON.stringify(curveRows(p.curvePoints)) : null,
        hasSetpoints(p) ? JSON.stringify(p.setpoints) : null,
        events,
        p.id,
      ],
    },
    { sql: DELETE_TRIGGERS_SQL, params: [p.id] },
    ...triggers.map((t) => ({
      sql: PULLED_TRIGGER_SQL,
      params: [
        t.id, p.id, t.name, t.enabled ? 1 : 0, t.beforeTP ? 1 : 0, t.persistAfterStop ? 1 : 0, JSON.stringify(t.conditions),
        JSON.stringify(t.actions), t.order, t.createdAt, t.updatedAt,
      ],
    })),
  ];
}

export type ProfileSyncStep =
  | { kind: 'removeLocal'; profile: ProfileRecord }
  | { kind: 'push'; profile: ProfileRecord }
  | { kind: 'pull'; pulled: PulledProfile }
  | { kind: 'update'; pulled: PulledProfile }
  | { kind: 'pushNewer'; profile: ProfileRecord }
  | { kind: 'inSync'; profile: ProfileRecord }
  | { kind: 'keepRefused'; profile: ProfileRecord };

/**
 * The plan of the profile list's Sync: local-only profiles first (removed
 * when they were once on the service, else pushed), then cloud-only ones,
 * then those on both sides, where the newer `updated_at` instant wins.
 * `refusedIds` are cloud rows that failed their checks: the local copy of
 * such a profile is kept untouched and never taken for a server deletion.
 */
export function planProfileSync(
  local: readonly ProfileRecord[],
  cloud: readonly PulledProfile[],
  refusedIds: ReadonlySet<string>,
  syncedIds: ReadonlySet<string>,
): ProfileSyncStep[] {
  const cloudById = new Map(cloud.map((pulled) => [pulled.profile.id, pulled]));
  const localIds = new Set(local.map((profile) => profile.id));
  const steps: ProfileSyncStep[] = [];
  for (const profile of local) {
    if (cloudById.has(profile.id)) continue;
    if (refusedIds.has(profile.id)) steps.push({ kind: 'keepRefused', profile });
    else steps.push({ kind: syncedIds.has(profile.id) ? 'removeLocal' : 'push', profile });
  }
  for (const pulled of cloud) if (!localIds.has(pulled.profile.id)) steps.push({ kind: 'pull', pulled });
  for (const profile of local) {
    const pulled = cloudById.get(profile.id);
    if (!pulled) continue;
    const newer = compareUpdated(pulled.profile.updatedAt, profile.updatedAt);
    if (newer === 'cloud') steps.push({ kind: 'update', pulled });
    else if (newer === 'local') steps.push({ kind: 'pushNewer', profile });
    else steps.push({ kind: 'inSync', profile });
  }
  return steps;
}
