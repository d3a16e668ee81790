// What happens to one "roasting:data" point: cleaning, the recording's time
// base, event detection, derived control events and the discharge notice.
// The live-data hook owns one handler for the life of the window.
//
// Time bases: reader time is the point's own timestamp; recording time is
// reader time − dataOffset (negative during a start countdown).
//
// Live and replay points are told apart by the point's own sessionId. A live
// point during a replay ends the replay instead of being mixed into it; a
// replay point outside a replay session is dropped.

import { detectRoastEvents, useEventStore } from '../stores/eventStore';
import { spendOwnWrites, takeOwnWriteEcho } from '../stores/ownWrites';
import { isReplaySession, useRoastingStore } from '../stores/roastingStore';
import { channelRangesFromControlMap, type ControlCommandMapLike } from './channelRanges';
import { deriveControlEvents, emptyControlValues, readControlValues, type ControlValues } from './controlEvents';
import { createFilterState, filterExtraChannels, filterTemperatures, type FilterState } from './filters';
import type { RoastingDataPoint } from '../bindings/events';
import type { RecordedPoint } from '../model/roastRecords';

export interface LiveSettings {
  duplicateInterpolation: number;
  spikeFilterLevel: number;
  dischargeDetectionEnabled: boolean;
  dischargeDetectionCountdown: number;
}

/** What the handler reads from other parts of the interface when a point arrives. */
export interface LiveEnvironment {
  settings(): LiveSettings;
  controlCommandMap(): ControlCommandMapLike | null;
  broadcastPoint?(point: RecordedPoint): unknown;
  endReplay?(): void;
}

export function isReplayPoint(point: RoastingDataPoint): boolean {
  return typeof point.sessionId === 'string' && point.sessionId.startsWith('replay');
}

export class LivePointHandler {
  private filterState: FilterState = createFilterState();
  private previousControls: ControlValues = emptyControlValues();
  private noticeTimer: ReturnType<typeof setTimeout> | null = null;
  private ended = false;

  constructor(private readonly env: LiveEnvironment) {}

  dispose(): void {
    this.ended = true;
    if (this.noticeTimer !== null) clearTimeout(this.noticeTimer);
    this.noticeTimer = null;
  }

  /** The connection went from connected to lost: no stale reading stays on show. */
  connectionLost(): void {
    useRoastingStore.getState().setLatestPoint(null);
    this.filterState = createFilterState();
    this.previousControls = emptyControlValues();
  }

  handle(raw: RoastingDataPoint): void {
    if (this.ended) return;
    const roasting = useRoastingStore.getState();
    // A roast taken over from another device is fed by that device alone.
    if (roasting.handoff.mode === 'receiving') return;
    const replayPoint = isReplayPoint(raw);
    const replaySession = isReplaySession(roasting.currentSession);
    if (replaySession && !replayPoint && roasting.isRoasting) {
      this.env.endReplay?.();
    } else if (replayPoint && !replaySession) {
      return;
    }
    const replay = replayPoint && replaySession;
    const ranges = channelRangesFromControlMap(this.env.controlCommandMap());
    const state = useRoastingStore.getState();

    if (replay) {
      if (state.isRoasting || state.isCountingDown) this.recordReplayPoint(filterExtraChannels(raw, ranges));
      return;
    }

    if (!(state.isRoasting || state.isCountingDown)) {
      const cleaned = this.clean(raw, ranges);
      if (state.isStandby) this.appendStandby(cleaned);
      else state.setLatestPoint(cleaned);
      return;
    }

    if (state.dataOffset === null) {
      this.filterState = createFilterState();
      const cleaned = this.clean(raw, ranges);
      const offset = raw.timestamp + (state.isCountingDown ? state.initialCountdownSeconds : 0);
      state.setDataOffset(offset);
      const point = { ...cleaned, timestamp: raw.timestamp - offset };
      state.addDataPoint(point, point.timestamp >= 0 ? Math.floor(point.timestamp) : undefined);
      if (state.isRoasting) detectRoastEvents(point);
      this.deriveControls(point);
      return;
    }

    const cleaned = this.clean(raw, ranges);
    const time = this.recordingTime(raw.timestamp);
    const point = { ...cleaned, timestamp: time };
    const events = useEventStore.getState();
    const chargeBefore = events.getEvent('charge');
    const elapsed = Math.floor(time - (chargeBefore?.time ?? 0));
    state.addDataPoint(point, time >= 0 ? elapsed : undefined);
    if (state.isRoasting) {
      detectRoastEvents(point);
      const charge = useEventStore.getState().getEvent('charge');
      if (!chargeBefore && charge) {
        const sinceCharge = Math.floor(time - charge.time);
        if (sinceCharge >= 0) state.setElapsedTime(sinceCharge);
      }
      this.dischargeNotice();
    }
    this.deriveControls(point);
    if (state.handoff.mode !== 'normal' && this.env.broadcastPoint) {
      try {
        Promise.resolve(this.env.broadcastPoint(point)).catch(() => {});
      } catch {
        // The point is recorded whether or not the hand-over got it.
      }
    }
  }

  private clean(raw: RoastingDataPoint, ranges: ReturnType<typeof channelRangesFromControlMap>): RecordedPoint {
    const settings = this.env.settings();
    const temps = filterTemperatures(raw, this.filterState, {
      duplicateInterpolation: settings.duplicateInterpolation,
      spikeFilterLevel: settings.spikeFilterLevel,
    });
    return filterExtraChannels({ ...raw, bt: temps.bt, et: temps.et }, ranges, this.filterState);
  }

  /**
   * Recording time of a later point. Times never run backwards: a point at or
   * below the last recorded time (a restarted reader clock) moves the time
   * base so it lands 1 s after the last point.
   */
  private recordingTime(readerTime: number): number {
    const state = useRoastingStore.getState();
    const time = readerTime - (state.dataOffset as number);
    const last = state.dataPoints[state.dataPoints.length - 1];
    if (last && time <= last.timestamp) {
      const rebased = last.timestamp + 1;
      state.setDataOffset(readerTime - rebased);
      return rebased;
    }
    return time;
  }

  private appendStandby(cleaned: RecordedPoint): void {
    const state = useRoastingStore.getState();
    if (state.dataOffset === null) state.setDataOffset(cleaned.timestamp);
    state.addDataPoint({ ...cleaned, timestamp: this.recordingTime(cleaned.timestamp) });
  }

  private recordReplayPoint(point: RecordedPoint): void {
    if (useRoastingStore.getState().dataOffset === null) useRoastingStore.getState().setDataOffset(0);
    const time = point.timestamp;
    // After a seek back, points sent before the seek and the re-sent target
    // arrive behind the tail: cut it back so times never run backwards.
    const last = useRoastingStore.getState().dataPoints.at(-1);
    if (last && time <= last.timestamp) useRoastingStore.getState().rewindReplay(time, false);
    const state = useRoastingStore.getState();
    state.addDataPoint(point, time >= 0 ? Math.floor(time) : undefined);
    detectRoastEvents(point);
    const events = useEventStore.getState();
    const pending = state.replayPendingEvents;
    if (pending.length > 0 && pending.some((e) => e.time <= time)) {
      for (const e of pending) {
        if (e.time > time || events.hasEvent(e.type)) continue;
        events.addEvent({ id: crypto.randomUUID(), type: e.type, time: e.time, bt: e.bt, et: e.et, auto: true });
      }
      state.setReplayPendingEvents(pending.filter((e) => e.time > time));
    }
    const pendingControls = state.replayPendingControlEvents;
    if (pendingControls.length > 0 && pendingControls.some((e) => e.timestamp <= time)) {
      for (const e of pendingControls) if (e.timestamp <= time) state.addControlEvent(e);
      state.setReplayPendingControlEvents(pendingControls.filter((e) => e.timestamp > time));
    }
  }

  private deriveControls(point: RecordedPoint): void {
    const current = readControlValues(point);
    const state = useRoastingStore.getState();
    // A value already shown (after a reconnect, the new baseline) is no echo to wait for.
    const events = deriveControlEvents(
      current,
      this.previousControls,
      point.timestamp,
      (type, value) => takeOwnWriteEcho(type, value),
      (type, value) => spendOwnWrites(type, value),
    );
    for (const event of events) state.addControlEvent(event);
    this.previousControls = current;
  }

  private dischargeNotice(): void {
    const settings = this.env.settings();
    if (!settings.dischargeDetectionEnabled || this.noticeTimer !== null) return;
    if (!useEventStore.getState().hasEvent('drop')) return;
    console.info('[dischargeDetect] DROP detected (auto-stop disabled, user must stop manually)');
    this.noticeTimer = setTimeout(() => {
      this.noticeTimer = null;
    }, settings.dischargeDetectionCountdown * 1000);
  }
}
