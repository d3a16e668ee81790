// The road from a stopped recording to a stored roast. The row is written
// first, in one transaction; only a stored roast is exported, listed and
// pushed. A failed write leaves the recording in memory so Save can be tried
// again (every statement here is safe to run twice).
import { dbExecuteBatch, type SqlStatement } from '../bindings/database';
import { failureText } from '../bindings/failure';
import { exportAlog } from '../bindings/importExport';
import { sessionStop, type StopSessionRequest } from '../bindings/session';
import type { RoasterRecord } from '../model/roasterRecord';
import type { RecordedPoint, RoastEvent, RoastingControlEvent } from '../model/roastRecords';
import { buildAlogPayload } from './buildAlogPayload';
import type { DeviceInfo } from './deviceInfo';
import { exportFileName, joinPath } from './fileNames';
import type { RoastSession } from '../model/roastSession';
import { computeSessionMetrics, type SessionMetrics } from './sessionMetrics';
import { dropStagedRows, STAGED_POINTS_SQL, stagedRowsOf } from './stagedRows';
import type { PhaseSpan } from './sessionPhases';
import {
  encodeControlEvents,
  encodeDataPoints,
  encodeEvents,
  encodePhases,
  type SessionControlEvent,
  type SessionDataPoint,
  type SessionEvent,
  type SessionPhase,
  controlFieldOf,
} from '../model/sessionRecords';

/** A recording as it stood when it was stopped: copies, not the live lists. */
export interface Recording {
  session: RoastSession;
  points: RecordedPoint[];
  controlEvents: RoastingControlEvent[];
  events: RoastEvent[];
}

export interface StopOptions {
  name?: string;
  chargeWeight?: number;
  dropWeight?: number;
  notes?: string;
  rating?: number;
  dropTemp?: number;
  roastLevel?: string;
}

export interface SaveContext {
  deviceInfo: DeviceInfo;
  roaster: RoasterRecord | null;
  autoExportAlog: boolean;
  exportDir: string;
  now?: () => Date;
}

export interface SaveResult {
  session: RoastSession;
  detail: { dataPoints: SessionDataPoint[]; events: SessionEvent[]; phases: SessionPhase[]; controlEvents: SessionControlEvent[] };
  /** Set when the row was stored but the end values could not be written. */
  stopWarning?: string;
  exportPath?: string;
}

export const INSERT_START_SQL =
  'INSERT OR IGNORE INTO roast_sessions (id, bean_id, profile_id, product_id, roaster_id, start_time, charge_temp, charge_weight, notes, name, operator, bean_name, profile_name, product_name, roaster_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)';
export const UPDATE_DATA_SQL =
  'UPDATE roast_sessions SET data_points_json = ?1, control_events_json = ?2, device_info = ?3, charge_weight = ?4 WHERE id = ?5';
// The same with the points put together from the rows staged while recording.
const UPDATE_STAGED_DATA_SQL = `UPDATE roast_sessions SET data_points_json = ${STAGED_POINTS_SQL}, control_events_json = ?4, device_info = ?5, charge_weight = ?6 WHERE id = ?7 AND EXISTS (SELECT 1 FROM temp.recording_rows WHERE run = ?1 AND blocks = ?2)`;
export const UPDATE_EVENTS_SQL = 'UPDATE roast_sessions SET events_json = ?1, phases_json = ?2 WHERE id = ?3';

const first = (events: readonly RoastEvent[], type: string) => events.find((e) => e.type === type);

/** The recording's events, with a DROP at the last point when none was marked. */
export function eventsWithDrop(events: readonly RoastEvent[], points: readonly RecordedPoint[]): RoastEvent[] {
  const out = [...events];
  const last = points[points.length - 1];
  if (!first(out, 'drop') && last) {
    out.push({ id: crypto.randomUUID(), type: 'drop', time: last.timestamp, bt: last.bt ?? Number.NaN, et: last.et ?? Number.NaN, auto: true });
  }
  return out;
}

// Where the back end holds the recording's first rows, only the rest is sent.
function dataStatement(recording: Recording, chargeWeight: number, deviceInfo: DeviceInfo, staged: boolean): SqlStatement {
  const rest = [encodeControlEvents(recording.controlEvents), JSON.stringify(deviceInfo), chargeWeight, recording.session.id];
  const rows = staged ? stagedRowsOf(recording.points) : null;
  if (rows) return { sql: UPDATE_STAGED_DATA_SQL, params: [...rows, ...rest] };
  return { sql: UPDATE_DATA_SQL, params: [encodeDataPoints(recording.points), ...rest] };
}

export function rowStatements(
  recording: Recording,
  chargeWeight: number,
  events: readonly RoastEvent[],
  phases: readonly PhaseSpan[],
  deviceInfo: DeviceInfo,
  staged = false,
): SqlStatement[] {
  const s = recording.session;
  return [
    {
      sql: INSERT_START_SQL,
      params: [
        s.id,
        s.beanId ?? '',
        s.profileId ?? null,
        s.productId ?? null,
        s.roasterId ?? '',
        s.startTime,
        s.chargeTemp ?? 0,
        chargeWeight,
        s.notes ?? '',
        s.name ?? null,
        s.operator ?? null,
        s.beanName ?? null,
        s.profileName ?? null,
        s.productName ?? null,
        s.roasterName ?? null,
      ],
    },
    dataStatement(recording, chargeWeight, deviceInfo, staged),
    { sql: UPDATE_EVENTS_SQL, params: [encodeEvents(events), encodePhases(phases), s.id] },
  ];
}

export function stopRequest(sessionId: string, options: StopOptions, events: readonly RoastEvent[], metrics: SessionMetrics): StopSessionRequest {
  const finite = (v: number | undefined | null) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
  const request: Record<string, unknown> = {
    sessionId,
    name: options.name,
    dropTemp: options.dropTemp ?? finite(first(events, 'drop')?.bt),
    dropWeight: options.dropWeight,
    roastLevel: options.roastLevel,
    notes: options.notes,
    rating: options.rating,
    roastingTime: metrics.roastingTime,
    developmentTime: metrics.developmentTime,
    developmentRatio: metrics.developmentRatio,
    weightLoss: metrics.weightLoss,
    weightLossAmount: metrics.weightLossAmount,
    dryEndTime: first(events, 'dry_end')?.time,
    dryEndTemp: finite(first(events, 'dry_end')?.bt),
    firstCrackTime: first(events, 'fc_start')?.time,
    firstCrackTemp: finite(first(events, 'fc_start')?.bt),
    secondCrackTime: first(events, 'sc_start')?.time,
    chargeTemp: finite(first(events, 'charge')?.bt),
  };
  for (const key of Object.keys(request)) if (request[key] === undefined) delete request[key];
  return request as unknown as StopSessionRequest;
}

function sessionDetail(recording: Recording, events: readonly RoastEvent[], phases: readonly PhaseSpan[]): SaveResult['detail'] {
  const id = recording.session.id;
  return {
    dataPoints: recording.points.map((p) => {
      const point: SessionDataPoint = { sessionId: id, timestamp: p.timestamp, bt: p.bt ?? Number.NaN, et: p.et ?? Number.NaN, ror: p.ror ?? null };
      if (typeof p.power === 'number') point.power = p.power;
      if (typeof p.airflow === 'number') point.airflow = p.airflow;
      if (typeof p.drumSpeed === 'number') point.drumSpeed = p.drumSpeed;
      if (typeof p.pressure === 'number') point.pressure = p.pressure;
      return point;
    }),
    events: events.map((e) => ({ id: 0, sessionId: id, eventType: e.type, time: e.time, bt: e.bt, et: e.et, auto: e.auto })),
    phases: phases.map((p) => ({ sessionId: id, ...p })),
    controlEvents: recording.controlEvents.map((c) => {
      const event: SessionControlEvent = { sessionId: id, time: c.timestamp };
      const field = controlFieldOf(c.type);
      if (field) event[field] = c.value;
      return event;
    }),
  };
}

// Staged rows the back end no longer holds (a new connection) change nothing
// or fail: then the whole text goes, and a real failure shows there.
async function writtenFromStagedRows(statements: SqlStatement[]): Promise<boolean> {
  try {
    const written = await dbExecuteBatch(statements);
    return written[1]?.rowsAffected === 1;
  } catch {
    return false;
  }
}

/**
 * Stores a finished recording. Throws when the row could not be written;
 * everything after the row (end values, export) only warns.
 */
export async function saveRecording(recording: Recording, options: StopOptions, context: SaveContext): Promise<SaveResult> {
  const now = context.now ?? (() => new Date());
  const s = recording.session;
  const events = eventsWithDrop(recording.events, recording.points);
  const chargeWeight = options.chargeWeight ?? s.chargeWeight ?? 0;
  const metrics = computeSessionMetrics(events, chargeWeight, options.dropWeight);
  console.log('[stopSession] START', s.id, recording.points.length);

  const statements = rowStatements(recording, chargeWeight, events, metrics.phases, context.deviceInfo, true);
  if (statements[1].sql === UPDATE_DATA_SQL || !(await writtenFromStagedRows(statements))) {
    await dbExecuteBatch(rowStatements(recording, chargeWeight, events, metrics.phases, context.deviceInfo));
  }
  // The row holds the points now; the staged copy would only take memory.
  dropStagedRows(s.id);
  console.log(`[stopSession] DB saved: ${recording.points.length} dp, ${events.length} ev, ${recording.controlEvents.length} ce`);

  const result: SaveResult = { session: s, detail: sessionDetail(recording, events, metrics.phases) };
  try {
    await sessionStop(stopRequest(s.id, options, events, metrics));
  } catch (failure) {
    console.warn('[stopSession] session_stop command failed (data already saved):', failure);
    result.stopWarning = failureText(failure);
  }

  const charge = first(events, 'charge');
  const drop = first(events, 'drop');
  const fc = first(events, 'fc_start');
  const endTime = now().toISOString();
  const finished: RoastSession = {
    ...s,
    chargeTemp: charge?.bt ?? s.chargeTemp,
    chargeWeight,
    name: options.name ?? s.name,
    endTime,
    updatedAt: endTime,
    notes: options.notes ?? s.notes,
  };
  const assign = (values: Partial<RoastSession>) => {
    for (const [key, value] of Object.entries(values)) {
      if (value !== undefined && !(typeof value === 'number' && !Number.isFinite(value))) (finished as unknown as Record<string, unknown>)[key] = value;
    }
  };
  assign({
    dropTemp: options.dropTemp ?? drop?.bt,
    dropWeight: options.dropWeight,
    roastLevel: options.roastLevel,
    rating: options.rating,
    roastingTime: metrics.roastingTime,
    developmentTime: metrics.developmentTime,
    developmentRatio: metrics.developmentRatio,
    weightLoss: metrics.weightLoss,
    weightLossAmount: metrics.weightLossAmount,
    dryEndTime: first(events, 'dry_end')?.time,
    dryEndTemp: first(events, 'dry_end')?.bt,
    firstCrackTime: fc?.time,
    firstCrackTemp: fc?.bt,
    secondCrackTime: first(events, 'sc_start')?.time,
  });
  result.session = finished;

  if (context.autoExportAlog && context.exportDir.trim() !== '') {
    try {
      const roaster = context.roaster ? { manufacturer: context.roaster.manufacturer, model: context.roaster.model, capacity: context.roaster.capacity } : null;
      const payload = buildAlogPayload(recording.points, finished, recording.controlEvents, roaster, charge?.time, {
        drop: drop?.time,
        dryEnd: first(events, 'dry_end')?.time,
      });
      const path = joinPath(context.exportDir, exportFileName(now(), s.id, roaster));
      await exportAlog(payload, path);
      result.exportPath = path;
    } catch (failure) {
      console.warn('Auto-export .alog failed', failure);
    }
  }
  return result;
}
