// Messages of the live hand-over channel. Everything received is outside
// input from the service: it is checked field by field and size-capped before
// any store sees it, and anything malformed is dropped.
import { isRoastEventType } from '../model/sessionRecords';
import type { OverlayCurve } from '../model/overlayCurve';
import type { RecordedPoint, RoastEvent, RoastingControlEvent } from '../model/roastRecords';
import { DEFAULT_EVENT_SETTINGS, type EventSettings } from '../stores/eventStore';
import type { ProfileRecord } from '../model/profileRecord';

export const HANDOFF_CHUNK_SIZE = 100;
const MAX_CHUNKS = 2000; // 200,000 points: days of roasting at one point a second
const MAX_EVENTS = 200;
const MAX_LIVE_POINTS = 20_000; // over an hour of points at four a second
const MAX_CONTROL_EVENTS = 20_000;
const MAX_BLOCKS = 32;
const MAX_PARSED_KEYS = 256;
const MAX_TEXT = 200;

export interface HandoffChunk {
  chunkIndex: number;
  totalChunks: number;
  dataPoints: RecordedPoint[];
  events: RoastEvent[];
  controlEvents: RoastingControlEvent[];
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const text = (v: unknown, max = MAX_TEXT): v is string => typeof v === 'string' && v.length <= max;
const numberOrNull = (v: unknown): number | null | undefined => (v === null || v === undefined ? null : finite(v) ? v : undefined);

const READING_KEYS = ['bt', 'et', 'ror', 'airRor', 'power', 'airflow', 'drumSpeed', 'pressure'] as const;

export function parseHandoffPoint(value: unknown): RecordedPoint | null {
  if (!isObj(value) || !finite(value.timestamp)) return null;
  const readings: Partial<Record<(typeof READING_KEYS)[number], number | null>> = {};
  for (const key of READING_KEYS) {
    const v = numberOrNull(value[key]);
    if (v === undefined) return null;
    readings[key] = v;
  }
  const point: RecordedPoint = {
    sessionId: text(value.sessionId) ? value.sessionId : '',
    timestamp: value.timestamp,
    bt: readings.bt ?? null,
    et: readings.et ?? null,
    ror: readings.ror ?? null,
    airRor: readings.airRor ?? null,
    power: readings.power ?? null,
    airflow: readings.airflow ?? null,
    drumSpeed: readings.drumSpeed ?? null,
    pressure: readings.pressure ?? null,
  };
  if (value.dbBlocks !== undefined) {
    if (!Array.isArray(value.dbBlocks) || value.dbBlocks.length > MAX_BLOCKS) return null;
    const blocks: NonNullable<RecordedPoint['dbBlocks']> = [];
    for (const block of value.dbBlocks) {
      if (!isObj(block) || !finite(block.dbNumber) || !finite(block.byteCount) || !text(block.rawHex, 4096) || !isObj(block.parsed)) return null;
      const entries = Object.entries(block.parsed);
      if (entries.length > MAX_PARSED_KEYS || !entries.every(([k, v]) => k.length <= MAX_TEXT && finite(v))) return null;
      blocks.push({ dbNumber: block.dbNumber, rawHex: block.rawHex, byteCount: block.byteCount, parsed: Object.fromEntries(entries) as Record<string, number> });
    }
    point.dbBlocks = blocks;
  }
  return point;
}

// A temperature the sender did not read comes as null or not at all (JSON has
// no NaN) and stays missing.
export function parseRoastEvent(value: unknown): RoastEvent | null {
  if (!isObj(value) || !isRoastEventType(value.type) || !finite(value.time) || !text(value.id)) return null;
  const bt = numberOrNull(value.bt);
  const et = numberOrNull(value.et);
  if (bt === undefined || et === undefined || typeof value.auto !== 'boolean') return null;
  const event: RoastEvent = { id: value.id, type: value.type, time: value.time, auto: value.auto };
  if (bt !== null) event.bt = bt;
  if (et !== null) event.et = et;
  return event;
}

export function parseControlEvent(value: unknown): RoastingControlEvent | null {
  if (!isObj(value) || !finite(value.timestamp) || !Number.isInteger(value.type) || !finite(value.value) || !text(value.label)) return null;
  return { timestamp: value.timestamp, type: value.type as number, value: value.value, label: value.label };
}

function parseList<T>(value: unknown, max: number, parse: (v: unknown) => T | null): T[] | null {
  if (!Array.isArray(value) || value.length > max) return null;
  const out: T[] = [];
  for (const item of value) {
    const parsed = parse(item);
    if (parsed === null) return null;
    out.push(parsed);
  }
  return out;
}

export function parseHandoffChunk(value: unknown): HandoffChunk | null {
  if (!isObj(value)) return null;
  const { chunkIndex, totalChunks } = value;
  if (!Number.isInteger(chunkIndex) || !Number.isInteger(totalChunks)) return null;
  const index = chunkIndex as number;
  const total = totalChunks as number;
  if (total < 1 || total > MAX_CHUNKS || index < 0 || index >= total) return null;
  const dataPoints = parseList(value.dataPoints, HANDOFF_CHUNK_SIZE, parseHandoffPoint);
  const events = parseList(value.events, MAX_EVENTS, parseRoastEvent);
  const controlEvents = parseList(value.controlEvents, MAX_CONTROL_EVENTS, parseControlEvent);
  if (!dataPoints || !events || !controlEvents) return null;
  return { chunkIndex: index, totalChunks: total, dataPoints, events, controlEvents };
}

export function parseHandoffAck(value: unknown): { accepted: boolean } | null {
  return isObj(value) && typeof value.accepted === 'boolean' ? { accepted: value.accepted } : null;
}

// Sender side: the recording split into chunks of 100 points, events and
// control events in the first one only; at least one chunk, even when empty.
export function chunkRecording<P, E, C>(points: readonly P[], events: readonly E[], controlEvents: readonly C[]) {
  const total = Math.max(1, Math.ceil(points.length / HANDOFF_CHUNK_SIZE));
  return Array.from({ length: total }, (_, i) => ({
    chunkIndex: i,
    totalChunks: total,
    dataPoints: points.slice(i * HANDOFF_CHUNK_SIZE, (i + 1) * HANDOFF_CHUNK_SIZE),
    events: i === 0 ? [...events] : [],
    controlEvents: i === 0 ? [...controlEvents] : [],
  }));
}

export const sendProgress = (chunkIndex: number, totalChunks: number) => Math.round(((chunkIndex + 1) / totalChunks) * 100);

// Receiver side: chunks of one hand-over, each index taken once, all of the
// same announced total; points come out in chunk order whatever the arrival
// order. Live points that arrive before the operator answers are kept too:
// the sender goes on recording after its snapshot, and without them the
// roast taken over would miss the seconds spent deciding.
export class HandoffReceiveBuffer {
  private total: number | null = null;
  private readonly chunks = new Map<number, HandoffChunk>();
  private live: RecordedPoint[] = [];

  accept(chunk: HandoffChunk): boolean {
    if (this.total !== null && chunk.totalChunks !== this.total) return false;
    if (this.chunks.has(chunk.chunkIndex)) return false;
    this.total = chunk.totalChunks;
    this.chunks.set(chunk.chunkIndex, chunk);
    return true;
  }

  acceptLivePoint(point: RecordedPoint): void {
    // The oldest go first: they are the ones the snapshot already holds.
    if (this.live.length >= MAX_LIVE_POINTS) this.live.shift();
    this.live.push(point);
  }

  /** The snapshot's points, then the live points recorded after its last one. */
  contents() {
    const ordered = [...this.chunks.values()].sort((a, b) => a.chunkIndex - b.chunkIndex);
    const snapshot = ordered.flatMap((c) => c.dataPoints);
    const lastTime = snapshot.length > 0 ? snapshot[snapshot.length - 1].timestamp : -Infinity;
    return {
      dataPoints: [...snapshot, ...this.live.filter((p) => p.timestamp > lastTime)],
      events: ordered.flatMap((c) => c.events),
      controlEvents: ordered.flatMap((c) => c.controlEvents),
    };
  }

  clear() {
    this.total = null;
    this.chunks.clear();
    this.live = [];
  }
}

export interface HandoffContext {
  session: { id: string; beanName?: string; beanId?: string; [key: string]: unknown };
  profile: ProfileRecord | null;
  referenceCurve: OverlayCurve | null;
  roaster: { id: string; model: string } | null;
  eventSettings: EventSettings;
  dataOffset: number | null;
  elapsedTime: number;
  firstCrackTime: number | null;
  sourceDevice: string;
}

const numberList = (v: unknown): v is number[] => Array.isArray(v) && v.length <= 200_000;

// Detection settings take only the known keys whose type matches the defaults.
function parseEventSettings(value: unknown): EventSettings | null {
  if (!isObj(value)) return null;
  const out: Record<string, unknown> = { ...DEFAULT_EVENT_SETTINGS, autoDetect: { ...DEFAULT_EVENT_SETTINGS.autoDetect } };
  for (const [key, fallback] of Object.entries(DEFAULT_EVENT_SETTINGS)) {
    const v = value[key];
    if (key === 'autoDetect') {
      if (!isObj(v)) continue;
      const switches = out.autoDetect as Record<string, unknown>;
      for (const [k, on] of Object.entries(v)) if (k in switches && typeof on === 'boolean') switches[k] = on;
    } else if (key === 'referenceTemp') {
      if (v === 'bt' || v === 'et') out[key] = v;
    } else if (typeof fallback === 'number' ? finite(v) : typeof v === typeof fallback) {
      out[key] = v;
    }
  }
  return out as unknown as EventSettings;
}

export function parseHandoffContext(value: unknown): HandoffContext | null {
  if (!isObj(value) || !isObj(value.session) || !text(value.session.id) || value.session.id === '') return null;
  const { profile, referenceCurve, roaster } = value;
  if (profile !== null && profile !== undefined && !(isObj(profile) && text(profile.id) && text(profile.name, 1000))) return null;
  if (
    referenceCurve !== null &&
    referenceCurve !== undefined &&
    !(isObj(referenceCurve) && text(referenceCurve.id) && numberList(referenceCurve.timeSeries) && numberList(referenceCurve.btSeries) && numberList(referenceCurve.etSeries))
  ) {
    return null;
  }
  if (roaster !== null && roaster !== undefined && !(isObj(roaster) && text(roaster.id) && text(roaster.model))) return null;
  const eventSettings = parseEventSettings(value.eventSettings);
  const dataOffset = numberOrNull(value.dataOffset);
  const firstCrackTime = numberOrNull(value.firstCrackTime);
  if (!eventSettings || dataOffset === undefined || firstCrackTime === undefined || !finite(value.elapsedTime) || value.elapsedTime < 0) return null;
  const session = value.session as HandoffContext['session'];
  return {
    session: {
      ...session,
      beanName: text(session.beanName) ? session.beanName : undefined,
      beanId: text(session.beanId) ? session.beanId : undefined,
    },
    profile: (profile ?? null) as ProfileRecord | null,
    referenceCurve: (referenceCurve ?? null) as OverlayCurve | null,
    roaster: roaster ? { id: (roaster as Obj).id as string, model: (roaster as Obj).model as string } : null,
    eventSettings,
    dataOffset,
    elapsedTime: value.elapsedTime,
    firstCrackTime,
    sourceDevice: text(value.sourceDevice) ? value.sourceDevice : '',
  };
}
