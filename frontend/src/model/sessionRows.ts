// Reading stored roast sessions: the list query (metadata only, never the
// points of every roast), the detail of one session and the row conversion.
import { dbQuery, type DbRow } from '../bindings/database';
import { parseJsonList, parseJsonValue } from '../bindings/json';
import { SESSION_NUMBER_COLUMNS, SESSION_TEXT_COLUMNS, type RoastSession } from './roastSession';
import {
  decodeControlEvents,
  decodeDataPoints,
  decodeEvents,
  decodePhases,
  normalizeTimestamp,
  type SessionControlEvent,
  type SessionDataPoint,
  type SessionEvent,
  type SessionPhase,
} from './sessionRecords';

// The JSON columns are left out on purpose: a list of thousands of one-hour
// roasts must not carry their points. So are the product columns: they were
// added after the points, so the stored row keeps them behind the points and
// reading them walks every roast's points. They come with the detail.
export const SESSION_LIST_SQL = [
  'SELECT s.id, s.bean_id, s.profile_id, s.roaster_id, s.start_time, s.end_time,',
  's.charge_temp, s.charge_weight, s.drop_temp, s.drop_weight, s.roasting_time, s.development_time,',
  's.development_ratio, s.weight_loss, s.weight_loss_amount, s.dry_end_time, s.dry_end_temp,',
  's.first_crack_time, s.first_crack_temp, s.second_crack_time, s.roast_level, s.rating,',
  's.ambient_temp, s.ambient_humidity, s.notes, s.name, s.operator,',
  's.created_at, s.updated_at, s.synced_at,',
  'COALESCE(s.bean_name, b.name) as bean_name,',
  'COALESCE(s.profile_name, p.name) as profile_name,',
  'COALESCE(s.roaster_name, r.name) as roaster_name,',
  'r.model as roaster_model',
  'FROM roast_sessions s',
  'LEFT JOIN beans b ON s.bean_id = b.id',
  'LEFT JOIN roast_profiles p ON s.profile_id = p.id',
  'LEFT JOIN roasters r ON s.roaster_id = r.id',
  'WHERE s.deleted_at IS NULL',
  'ORDER BY s.created_at DESC',
].join('\n');

export const SESSION_DETAIL_SQL =
  'SELECT data_points_json, control_events_json, events_json, phases_json, product_id, product_name FROM roast_sessions WHERE id = ?1';
export const SESSION_SETPOINTS_SQL =
  'SELECT session_id, time, name, value FROM roast_setpoints WHERE session_id = ?1 ORDER BY time ASC';

const TEXT_COLUMNS = [
  ...SESSION_TEXT_COLUMNS,
  ['roasterModel', 'roaster_model'],
  ['syncedAt', 'synced_at'],
] as const;
const NUMBER_COLUMNS = [
  ['chargeTemp', 'charge_temp'],
  ['chargeWeight', 'charge_weight'],
  ...SESSION_NUMBER_COLUMNS,
] as const;

const asText = (v: unknown) => (typeof v === 'string' ? v : '');

export function sessionFromRow(row: DbRow): RoastSession {
  const session: RoastSession = {
    id: asText(row.id),
    beanId: asText(row.bean_id),
    roasterId: asText(row.roaster_id),
    startTime: normalizeTimestamp(asText(row.start_time)),
    notes: asText(row.notes),
    createdAt: normalizeTimestamp(asText(row.created_at)),
    updatedAt: normalizeTimestamp(asText(row.updated_at)),
  };
  const target = session as unknown as Record<string, unknown>;
  for (const [field, column] of TEXT_COLUMNS) {
    const value = row[column];
    if (typeof value === 'string') target[field] = field === 'syncedAt' || field === 'endTime' ? normalizeTimestamp(value) : value;
  }
  for (const [field, column] of NUMBER_COLUMNS) {
    const value = row[column];
    if (typeof value === 'number' && Number.isFinite(value)) target[field] = value;
  }
  return session;
}

export async function loadSessionList(): Promise<RoastSession[]> {
  const rows = await dbQuery(SESSION_LIST_SQL);
  return rows.map(sessionFromRow);
}

export type SessionProduct = Pick<RoastSession, 'productId' | 'productName'>;

export interface SessionDetail {
  dataPoints: SessionDataPoint[];
  controlEvents: SessionControlEvent[];
  events: SessionEvent[];
  phases: SessionPhase[];
  /** The stored row's product; absent when the row read had no product columns. */
  product?: SessionProduct;
}

/** The record with the product its stored row holds, when the detail read it. */
export function withStoredProduct(session: RoastSession, detail: SessionDetail): RoastSession {
  if (!detail.product) return session;
  const { productId: _id, productName: _name, ...rest } = session;
  return { ...rest, ...detail.product };
}

function productOf(row: DbRow): SessionProduct | undefined {
  if (!('product_id' in row)) return undefined;
  const product: SessionProduct = {};
  if (typeof row.product_id === 'string') product.productId = row.product_id;
  if (typeof row.product_name === 'string') product.productName = row.product_name;
  return product;
}

// A column that cannot be read gives an empty list for that column alone.
function readColumn<T>(read: () => T[]): T[] {
  try {
    return read();
  } catch {
    return [];
  }
}

export function decodeSessionDetail(row: DbRow | undefined, sessionId: string): SessionDetail {
  if (!row) return { dataPoints: [], controlEvents: [], events: [], phases: [] };
  const detail: SessionDetail = {
    dataPoints: readColumn(() => decodeDataPoints(parseJsonList(row.data_points_json), sessionId)),
    controlEvents: readColumn(() => decodeControlEvents(parseJsonList(row.control_events_json), sessionId)),
    events: readColumn(() => decodeEvents(asList(parseJsonValue(row.events_json)), sessionId)),
    phases: readColumn(() => decodePhases(asList(parseJsonValue(row.phases_json)), sessionId)),
  };
  const product = productOf(row);
  if (product) detail.product = product;
  return detail;
}

const asList = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

export async function loadLocalSessionDetail(sessionId: string): Promise<SessionDetail> {
  const rows = await dbQuery(SESSION_DETAIL_SQL, [sessionId]);
  return decodeSessionDetail(rows[0], sessionId);
}
