// Profile records to and from roast_profiles rows and the statements that
// write them.

import { parseJsonList, parseJsonValue } from '../bindings/json';
import type { DbRow, SqlStatement, SqlValue } from '../bindings/database';
import { sanitizeSetpoints } from './interpolateSetpoint';
import type { SetpointCurves } from './interpolateSetpoint';
import {
  defaultProfileEvents,
  type NewProfile,
  type ProfileCurvePoint,
  type ProfileEvents,
  type ProfileRecord,
} from './profileRecord';

/** A stored time stamp in ISO form: the database's "date time" form becomes "dateTtimeZ". */
export function isoTimestamp(text: unknown): string {
  const value = typeof text === 'string' ? text : '';
  if (/(?:[zZ]|[+-]\d{2}:\d{2})$/.test(value)) return value;
  return `${value.replace(' ', 'T')}Z`;
}

const flag = (value: unknown) => value === 1;
const optionalText = (value: unknown) => (typeof value === 'string' ? value : undefined);
const optionalNumber = (value: unknown) => (typeof value === 'number' ? value : undefined);
const numberOr = (value: unknown, fallback: number) => (typeof value === 'number' ? value : fallback);

/** A list row; the JSON columns are left to `profileJsonFromRow` (placeholders here). */
export function profileFromRow(row: DbRow): ProfileRecord {
  return {
    id: String(row.id),
    name: String(row.name ?? ''),
    description: typeof row.description === 'string' ? row.description : '',
    beanId: optionalText(row.bean_id),
    roasterId: optionalText(row.roaster_id),
    isAiGenerated: flag(row.is_ai_generated),
    targetRoastLevel: typeof row.target_roast_level === 'string' ? row.target_roast_level : 'medium',
    chargeTemp: numberOr(row.charge_temp, 0),
    turningPointTemp: numberOr(row.turning_point_temp, 0),
    firstCrackTemp: numberOr(row.first_crack_temp, 0),
    dropTemp: numberOr(row.drop_temp, 0),
    totalTime: numberOr(row.total_time, 0),
    dryingPhaseEnd: numberOr(row.drying_phase_end, 0),
    mailardPhaseEnd: numberOr(row.mailard_phase_end, 0),
    developmentTime: numberOr(row.development_time, 0),
    curvePoints: [],
    startWeight: optionalNumber(row.start_weight),
    endWeight: optionalNumber(row.end_weight),
    expectedWeightLoss: optionalNumber(row.expected_weight_loss),
    useRpm: flag(row.use_rpm),
    referenceRoastId: optionalText(row.reference_roast_id),
    productId: optionalText(row.product_id),
    productName: optionalText(row.product_name),
    isFavorite: flag(row.is_favorite),
    setpoints: {},
    events: defaultProfileEvents(),
    createdAt: isoTimestamp(row.created_at),
    updatedAt: isoTimestamp(row.updated_at),
  };
}

function curvePointFromRow(row: unknown): ProfileCurvePoint | null {
  if (!Array.isArray(row)) return null;
  const [timestamp, targetBt, targetRor, power, airflow] = row as unknown[];
  const point: ProfileCurvePoint = { timestamp: numberOr(timestamp, 0), targetBt: numberOr(targetBt, 0) };
  if (typeof targetRor === 'number') point.targetRor = targetRor;
  if (typeof power === 'number') point.power = power;
  if (typeof airflow === 'number') point.airflow = airflow;
  return point;
}

export function parseCurvePoints(value: unknown): ProfileCurvePoint[] {
  return parseJsonList(value)
    .map(curvePointFromRow)
    .filter((point): point is ProfileCurvePoint => point !== null);
}

/** Setpoints as stored; only finite points survive (they reach the controller). */
export function parseSetpoints(value: unknown): SetpointCurves {
  return value === null || value === undefined ? {} : sanitizeSetpoints(parseJsonValue(value));
}

export function parseProfileEvents(value: unknown): ProfileEvents {
  if (value === null || value === undefined) return defaultProfileEvents();
  const parsed = parseJsonValue<Partial<ProfileEvents> | null>(value);
  if (!parsed || typeof parsed !== 'object') return defaultProfileEvents();
  return {
    cracks: Array.isArray(parsed.cracks) ? parsed.cracks : [],
    notes: Array.isArray(parsed.notes) ? parsed.notes : [],
    phases: Array.isArray(parsed.phases) ? parsed.phases : [],
  };
}

const orNull = (value: SqlValue | undefined): SqlValue => (value === undefined ? null : value);

export const PROFILE_INSERT_SQL =
  'INSERT INTO roast_profiles (id, name, description, bean_id, roaster_id, is_ai_generated, target_roast_level, charge_temp, turning_point_temp, first_crack_temp, drop_temp, total_time, drying_phase_end, mailard_phase_end, development_time, start_weight, expected_weight_loss, end_weight, use_rpm, reference_roast_id, product_id, product_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22)';
export const PROFILE_UPDATE_SQL =
  'UPDATE roast_profiles SET name=?2, description=?3, bean_id=?4, roaster_id=?5, is_ai_generated=?6, target_roast_level=?7, charge_temp=?8, turning_point_temp=?9, first_crack_temp=?10, drop_temp=?11, total_time=?12, drying_phase_end=?13, mailard_phase_end=?14, development_time=?15, start_weight=?16, expected_weight_loss=?17, end_weight=?18, use_rpm=?19, reference_roast_id=?20, product_id=?21, product_name=?22, updated_at=?23 WHERE id=?1';
export const PROFILE_JSON_SQL = 'UPDATE roast_profiles SET curve_points_json = ?1, setpoints_json = ?2, events_json = ?3 WHERE id = ?4';

function profileColumns(id: string, profile: NewProfile): SqlValue[] {
  return [
    id,
    profile.name,
    profile.description ?? '',
    orNull(profile.beanId),
    orNull(profile.roasterId),
    profile.isAiGenerated ? 1 : 0,
    profile.targetRoastLevel,
    profile.chargeTemp,
    profile.turningPointTemp,
    profile.firstCrackTemp,
    profile.dropTemp,
    profile.totalTime,
    profile.dryingPhaseEnd,
    profile.mailardPhaseEnd,
    profile.developmentTime,
    orNull(profile.startWeight),
    orNull(profile.expectedWeightLoss),
    orNull(profile.endWeight),
    profile.useRpm ? 1 : 0,
    orNull(profile.referenceRoastId),
    orNull(profile.productId),
    orNull(profile.productName),
  ];
}

export function profileJsonStatement(id: string, profile: Pick<NewProfile, 'curvePoints' | 'setpoints' | 'events'>): SqlStatement {
  const rows = (profile.curvePoints ?? []).map((point) => [
    point.timestamp,
    point.targetBt,
    point.targetRor ?? null,
    point.power ?? null,
    point.airflow ?? null,
  ]);
  return {
    sql: PROFILE_JSON_SQL,
    params: [
      JSON.stringify(rows),
      profile.setpoints ? JSON.stringify(profile.setpoints) : null,
      profile.events ? JSON.stringify(profile.events) : null,
      id,
    ],
  };
}

export function profileCreateStatements(id: string, profile: NewProfile): SqlStatement[] {
  return [{ sql: PROFILE_INSERT_SQL, params: profileColumns(id, profile) }, profileJsonStatement(id, profile)];
}

export function profileUpdateStatements(profile: ProfileRecord, now: string): SqlStatement[] {
  return [{ sql: PROFILE_UPDATE_SQL, params: [...profileColumns(profile.id, profile), now] }, profileJsonStatement(profile.id, profile)];
}
