// The stored form of a roast session: the `roast_sessions` row's JSON columns
// and their decoded records, shared by saving, the batch views and sync.
import { EVENT_TYPES, type RecordedPoint, type RoastEventType, type RoastingControlEvent } from './roastRecords';

export type { RoastEventType };

export interface SessionDataPoint {
  sessionId: string;
  timestamp: number;
  bt: number;
  et: number;
  ror: number | null;
  power?: number;
  airflow?: number;
  drumSpeed?: number;
  pressure?: number;
}

export interface SessionEvent {
  id: number;
  sessionId: string;
  eventType: RoastEventType;
  time: number;
  bt?: number;
  et?: number;
  auto: boolean;
}

export type PhaseName = 'drying' | 'maillard' | 'development';

export interface SessionPhase {
  sessionId: string;
  phase: PhaseName;
  startTime: number;
  endTime: number;
  duration: number;
  percentage: number;
}

export interface SessionControlEvent {
  sessionId: string;
  time: number;
  pressure?: number;
  drumSpeed?: number;
  airSetpoint?: number;
  power?: number;
}

// Control-event type codes, one table for recording, storage, chart and files.
export const CONTROL_PRESSURE = 0;
export const CONTROL_DRUM = 1;
export const CONTROL_AIR = 2;
export const CONTROL_POWER = 3;

const CONTROL_FIELDS = ['pressure', 'drumSpeed', 'airSetpoint', 'power'] as const;
export type ControlField = (typeof CONTROL_FIELDS)[number];

export function controlFieldOf(code: number): ControlField | undefined {
  return Number.isInteger(code) && code >= 0 && code < CONTROL_FIELDS.length ? CONTROL_FIELDS[code] : undefined;
}

const KNOWN_EVENT_TYPES: ReadonlySet<string> = new Set(EVENT_TYPES);

export function isRoastEventType(value: unknown): value is RoastEventType {
  return typeof value === 'string' && KNOWN_EVENT_TYPES.has(value);
}

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const optional = (v: unknown): number | undefined => (finite(v) ? v : undefined);

export interface RecordedEvent {
  type: RoastEventType;
  time: number;
  bt?: number | null;
  et?: number | null;
  auto: boolean;
}

const orNull = (v: number | null | undefined) => (finite(v) ? v : null);

// Points as saved: live points, or points read back from a stored roast.
export type StoredPoint = Pick<RecordedPoint, 'timestamp' | 'bt' | 'et'> &
  Partial<Pick<RecordedPoint, 'ror' | 'power' | 'airflow' | 'drumSpeed' | 'pressure'>>;

const storedRow = (p: StoredPoint) => [
  p.timestamp,
  orNull(p.bt),
  orNull(p.et),
  orNull(p.ror),
  orNull(p.power),
  orNull(p.airflow),
  orNull(p.drumSpeed),
  orNull(p.pressure),
];

// The rows of points[start, end) as JSON text without the outer brackets.
export const rowsText = (points: readonly StoredPoint[], start: number, end: number) => JSON.stringify(points.slice(start, end).map(storedRow)).slice(1, -1);

// A long roast's rows are encoded block by block while it is recorded
// (noteRecordedPoints), so saving it encodes only the points after the last
// whole block: megabytes of text at once would hold up the save. A block is
// reused only while it still starts and ends with the same point objects:
// recorded points are never changed in place, and a recording cut back (a
// replay seek) and extended again ends that block with a new point.
export const ROW_BLOCK = 1024;
const encodedBlocks = new WeakMap<StoredPoint, { last: StoredPoint; text: string }>();

export function blockText(points: readonly StoredPoint[], start: number): string {
  const first = points[start];
  const last = points[start + ROW_BLOCK - 1];
  const kept = encodedBlocks.get(first);
  if (kept && kept.last === last) return kept.text;
  const text = rowsText(points, start, start + ROW_BLOCK);
  encodedBlocks.set(first, { last, text });
  return text;
}

/** Called as points are recorded: encodes each block once it is whole. */
export function noteRecordedPoints(points: readonly StoredPoint[]): void {
  if (points.length > 0 && points.length % ROW_BLOCK === 0) blockText(points, points.length - ROW_BLOCK);
}

export function encodeDataPoints(points: readonly StoredPoint[]): string {
  const whole = points.length - (points.length % ROW_BLOCK);
  const parts: string[] = [];
  for (let start = 0; start < whole; start += ROW_BLOCK) parts.push(blockText(points, start));
  if (whole < points.length) parts.push(rowsText(points, whole, points.length));
  return `[${parts.join(',')}]`;
}

export function encodeControlEvents(events: readonly Pick<RoastingControlEvent, 'timestamp' | 'type' | 'value'>[]): string {
  return JSON.stringify(events.map((e) => [e.timestamp, e.type, e.value]));
}

export function encodeEvents(events: readonly RecordedEvent[]): string {
  return JSON.stringify(
    events.map((e) => {
      const o: Record<string, unknown> = { type: e.type, time: e.time };
      if (finite(e.bt)) o.bt = e.bt;
      if (finite(e.et)) o.et = e.et;
      o.auto = e.auto;
      return o;
    }),
  );
}

export function encodePhases(phases: readonly Omit<SessionPhase, 'sessionId'>[]): string {
  return JSON.stringify(
    phases.map(({ phase, startTime, endTime, duration, percentage }) => ({ phase, startTime, endTime, duration, percentage })),
  );
}

// Decoders skip rows that cannot be read instead of failing the whole detail:
// one damaged row must not hide the rest of a roast.
export function decodeDataPoints(rows: readonly unknown[], sessionId: string): SessionDataPoint[] {
  const out: SessionDataPoint[] = [];
  for (const row of rows) {
    if (!Array.isArray(row) || !finite(row[0])) continue;
    const point: SessionDataPoint = {
      sessionId,
      timestamp: row[0],
      bt: finite(row[1]) ? row[1] : Number.NaN,
      et: finite(row[2]) ? row[2] : Number.NaN,
      ror: finite(row[3]) ? row[3] : null,
    };
    const extras: [keyof SessionDataPoint, unknown][] = [
      ['power', row[4]],
      ['airflow', row[5]],
      ['drumSpeed', row[6]],
      ['pressure', row[7]],
    ];
    for (const [key, value] of extras) if (finite(value)) (point as unknown as Record<string, number>)[key] = value;
    out.push(point);
  }
  return out;
}

export function decodeEvents(items: readonly unknown[], sessionId: string): SessionEvent[] {
  const out: SessionEvent[] = [];
  items.forEach((item, index) => {
    if (typeof item !== 'object' || item === null) return;
    const o = item as Record<string, unknown>;
    if (!isRoastEventType(o.type) || !finite(o.time)) return;
    const event: SessionEvent = { id: index, sessionId, eventType: o.type, time: o.time, auto: o.auto === true };
    if (finite(o.bt)) event.bt = o.bt;
    if (finite(o.et)) event.et = o.et;
    out.push(event);
  });
  return out;
}

export function decodePhases(items: readonly unknown[], sessionId: string): SessionPhase[] {
  const out: SessionPhase[] = [];
  for (const item of items) {
    if (typeof item !== 'object' || item === null) continue;
    const o = item as Record<string, unknown>;
    if (o.phase !== 'drying' && o.phase !== 'maillard' && o.phase !== 'development') continue;
    if (![o.startTime, o.endTime, o.duration, o.percentage].every(finite)) continue;
    out.push({
      sessionId,
      phase: o.phase,
      startTime: o.startTime as number,
      endTime: o.endTime as number,
      duration: o.duration as number,
      percentage: o.percentage as number,
    });
  }
  return out;
}

export function decodeControlEvents(rows: readonly unknown[], sessionId: string): SessionControlEvent[] {
  const out: SessionControlEvent[] = [];
  for (const row of rows) {
    if (!Array.isArray(row) || !finite(row[0]) || !finite(row[1])) continue;
    const event: SessionControlEvent = { sessionId, time: row[0] };
    const field = controlFieldOf(row[1]);
    const value = optional(row[2]);
    if (field && value !== undefined) event[field] = value;
    out.push(event);
  }
  return out;
}

// The database's own "YYYY-MM-DD HH:MM:SS" defaults are UTC without a zone.
export function normalizeTimestamp(text: string): string {
  if (text === '' || text.endsWith('Z') || /[+-]\d\d:\d\d$/.test(text)) return text;
  return `${text.replace(' ', 'T')}Z`;
}
