// The current recording: points, control events, the roast clock, the start
// countdown, and the replay and hand-over state that drive it. Not persisted.
//
// States: idle → standby (startStandby) → countdown (startCountdown) →
// recording (startRoasting) → idle (stopRoasting). A countdown cancelled goes
// back to a fresh standby trace.
//
// Invariants:
// 1. dataPoints are appended in place; dataPointsVersion rises with every
//    append, so readers notice a change without comparing lists.
// 2. Recorded times are ascending (the live-data hook keeps them so).
// 3. Standby and a countdown start without a session and without pending
//    replay entries, so a replay left over from before cannot take over a
//    live recording.

import { create } from 'zustand';
import { markedTemperatures, type RecordedPoint, type RoastingControlEvent, type RoastEventType } from '../model/roastRecords';
import { noteRecordedPoints } from '../model/sessionRecords';
import { useEventStore } from './eventStore';

export interface RoastSessionRef {
  id: string;
  [key: string]: unknown;
}

export interface PendingReplayEvent {
  type: RoastEventType;
  time: number;
  bt?: number;
  et?: number;
}

export type ReplayControlState = 'idle' | 'loading' | 'playing' | 'paused' | 'completed' | 'error';
export type HandoffMode = 'normal' | 'sending' | 'waiting' | 'monitoring' | 'receiving';

export interface HandoffState {
  mode: HandoffMode;
  channelId: string | null;
  sendProgress: number;
}

interface RoastingFields {
  isStandby: boolean;
  isRoasting: boolean;
  currentSession: RoastSessionRef | null;
  dataPoints: RecordedPoint[];
  controlEvents: RoastingControlEvent[];
  dataPointsVersion: number;
  elapsedTime: number;
  latestPoint: RecordedPoint | null;
  firstCrackTime: number | null;
  dataOffset: number | null;
  isCountingDown: boolean;
  countdownSeconds: number;
  initialCountdownSeconds: number;
  replayPendingEvents: PendingReplayEvent[];
  replayPendingControlEvents: RoastingControlEvent[];
  /** The replayed file's own control events, all of them: what a seek back queues again. */
  replayFileControlEvents: RoastingControlEvent[];
  /** Set at every cut of a replay's tail, so the automation can forget what it did after it. */
  replayCut: { time: number } | null;
  replayState: ReplayControlState;
  replayFileName: string | null;
  replayTotalTime: number;
  replayPointCount: number;
  replayFilePath: string | null;
  pendingReplayPath: string | null;
  handoff: HandoffState;
}

export interface RoastingState extends RoastingFields {
  startStandby(): void;
  stopStandby(): void;
  startRoasting(session: RoastSessionRef): void;
  stopRoasting(): void;
  addDataPoint(point: RecordedPoint, elapsed?: number): void;
  addControlEvent(event: RoastingControlEvent): void;
  clearDataPoints(): void;
  setLatestPoint(point: RecordedPoint | null): void;
  setElapsedTime(seconds: number): void;
  setDataOffset(offset: number | null): void;
  markFirstCrack(): void;
  startCountdown(seconds: number): void;
  cancelCountdown(): void;
  tickCountdown(): number;
  setReplayPendingEvents(events: PendingReplayEvent[]): void;
  setReplayPendingControlEvents(events: RoastingControlEvent[]): void;
  loadReplayControlEvents(events: RoastingControlEvent[]): void;
  rewindReplay(time: number, keepPointAtTime: boolean): void;
  setReplayState(state: ReplayControlState): void;
  setReplayInfo(info: { fileName: string | null; totalTime: number; pointCount: number; filePath?: string | null }): void;
  setPendingReplayPath(path: string | null): void;
  setHandoffMode(mode: HandoffMode): void;
  setHandoffChannel(channelId: string | null): void;
  setSendProgress(progress: number): void;
  resetHandoff(): void;
  reset(): void;
}

const initialHandoff = (): HandoffState => ({ mode: 'normal', channelId: null, sendProgress: 0 });

const initialFields = (): RoastingFields => ({
  isStandby: false,
  isRoasting: false,
  currentSession: null,
  dataPoints: [],
  controlEvents: [],
  dataPointsVersion: 0,
  elapsedTime: 0,
  latestPoint: null,
  firstCrackTime: null,
  dataOffset: null,
  isCountingDown: false,
  countdownSeconds: 0,
  initialCountdownSeconds: 0,
  replayPendingEvents: [],
  replayPendingControlEvents: [],
  replayFileControlEvents: [],
  replayCut: null,
  replayState: 'idle',
  replayFileName: null,
  replayTotalTime: 0,
  replayPointCount: 0,
  replayFilePath: null,
  pendingReplayPath: null,
  handoff: initialHandoff(),
});

function clearRoastEvents() {
  const events = useEventStore.getState();
  events.resetDetection();
  events.clearEvents();
}

export const useRoastingStore = create<RoastingState>()((set, get) => ({
  ...initialFields(),

  startStandby() {
    clearRoastEvents();
    set({
      isStandby: true,
      isRoasting: false,
      isCountingDown: false,
      countdownSeconds: 0,
      initialCountdownSeconds: 0,
      currentSession: null,
      dataPoints: [],
      controlEvents: [],
      dataPointsVersion: 0,
      elapsedTime: 0,
      latestPoint: null,
      firstCrackTime: null,
      dataOffset: null,
      replayPendingEvents: [],
      replayPendingControlEvents: [],
      replayFileControlEvents: [],
    });
  },

  stopStandby() {
    set({ isStandby: false });
  },

  startRoasting(session) {
    clearRoastEvents();
    const keepCountdownTrace = get().initialCountdownSeconds > 0;
    set((s) => ({
      isStandby: false,
      isRoasting: true,
      currentSession: session,
      elapsedTime: 0,
      firstCrackTime: null,
      isCountingDown: false,
      countdownSeconds: 0,
      controlEvents: [],
      dataPoints: keepCountdownTrace ? s.dataPoints : [],
      dataOffset: keepCountdownTrace ? s.dataOffset : null,
      dataPointsVersion: s.dataPointsVersion + 1,
    }));
  },

  stopRoasting() {
    set({ isRoasting: false, initialCountdownSeconds: 0 });
  },

  addDataPoint(point, elapsed) {
    const s = get();
    s.dataPoints.push(point);
    noteRecordedPoints(s.dataPoints);
    set(
      elapsed === undefined
        ? { latestPoint: point, dataPointsVersion: s.dataPointsVersion + 1 }
        : { latestPoint: point, dataPointsVersion: s.dataPointsVersion + 1, elapsedTime: elapsed },
    );
  },

  addControlEvent(event) {
    const s = get();
    s.controlEvents.push(event);
    set({ dataPointsVersion: s.dataPointsVersion + 1 });
  },

  clearDataPoints() {
    useEventStore.getState().clearEvents();
    set({ dataPoints: [], controlEvents: [], dataPointsVersion: 0, elapsedTime: 0 });
  },

  setLatestPoint(point) {
    set({ latestPoint: point });
  },
  setElapsedTime(seconds) {
    set({ elapsedTime: seconds });
  },
  setDataOffset(offset) {
    set({ dataOffset: offset });
  },

  markFirstCrack() {
    const s = get();
    if (s.firstCrackTime !== null) return;
    const last = s.dataPoints[s.dataPoints.length - 1];
    const time = last?.timestamp ?? 0;
    set({ firstCrackTime: time });
    useEventStore.getState().addEvent({
      id: crypto.randomUUID(),
      type: 'fc_start',
      time,
      ...markedTemperatures(s.latestPoint),
      auto: false,
    });
  },

  startCountdown(seconds) {
    set({
      isCountingDown: true,
      countdownSeconds: seconds,
      initialCountdownSeconds: seconds,
      currentSession: null,
      dataPoints: [],
      dataPointsVersion: 0,
      dataOffset: null,
      replayPendingEvents: [],
      replayPendingControlEvents: [],
      replayFileControlEvents: [],
    });
  },

  cancelCountdown() {
    // Back to a fresh standby trace: the countdown's points sit on a time base
    // shifted by the delay, and a later recording must not inherit them.
    set({
      isCountingDown: false,
      countdownSeconds: 0,
      initialCountdownSeconds: 0,
      dataPoints: [],
      controlEvents: [],
      dataPointsVersion: 0,
      dataOffset: null,
    });
  },

  tickCountdown() {
    const remaining = get().countdownSeconds - 1;
    if (remaining <= 0) set({ isCountingDown: false, countdownSeconds: 0 });
    else set({ countdownSeconds: remaining });
    return remaining;
  },

  setReplayPendingEvents(events) {
    set({ replayPendingEvents: events });
  },
  setReplayPendingControlEvents(events) {
    set({ replayPendingControlEvents: events });
  },
  loadReplayControlEvents(events) {
    set({ replayFileControlEvents: events, replayPendingControlEvents: events });
  },
  // A replay taken back to `time` (a seek, or a point at or below the last
  // recorded time): later points go, and the point at `time` too unless kept.
  // Later control events go, whoever recorded them: the file's come again from
  // its own list when playback passes their time, and the automation, told of
  // the cut, records its own again. Later automatic roast events go back to
  // the pending list; a later manual mark goes. Detection forgets what it saw
  // in the cut tail.
  rewindReplay(time, keepPointAtTime) {
    const s = get();
    const points = s.dataPoints;
    let keep = points.length;
    while (keep > 0 && (points[keep - 1].timestamp > time || (!keepPointAtTime && points[keep - 1].timestamp === time))) keep--;
    const events = useEventStore.getState();
    const laterEvents = events.events.filter((e) => e.time > time);
    if (laterEvents.length > 0 || keep < points.length) events.resetDetection();
    if (laterEvents.length > 0) {
      const kept = events.events.filter((e) => e.time <= time);
      events.clearEvents();
      for (const e of kept) events.addEvent(e);
    }
    const requeued = laterEvents.filter((e) => e.auto).map((e) => ({ type: e.type, time: e.time, bt: e.bt, et: e.et }));
    // Only a cut into the recorded tail goes back; a seek forward loses nothing.
    const backward = keep < points.length;
    set({
      dataPoints: points.slice(0, keep),
      latestPoint: points[keep - 1] ?? null,
      dataPointsVersion: s.dataPointsVersion + 1,
      controlEvents: s.controlEvents.some((e) => e.timestamp > time) ? s.controlEvents.filter((e) => e.timestamp <= time) : s.controlEvents,
      replayPendingEvents: requeued.length > 0 ? [...s.replayPendingEvents, ...requeued] : s.replayPendingEvents,
      // Every file event up to the last recorded point has been released, so
      // the file's events after the cut are exactly what is still to come.
      replayPendingControlEvents: backward ? s.replayFileControlEvents.filter((e) => e.timestamp > time) : s.replayPendingControlEvents,
      replayCut: backward ? { time } : s.replayCut,
      firstCrackTime: s.firstCrackTime !== null && s.firstCrackTime > time ? null : s.firstCrackTime,
    });
  },
  setReplayState(replayState) {
    set({ replayState });
  },
  setReplayInfo({ fileName, totalTime, pointCount, filePath }) {
    set({
      replayFileName: fileName,
      replayTotalTime: totalTime,
      replayPointCount: pointCount,
      ...(filePath === undefined ? {} : { replayFilePath: filePath }),
    });
  },
  setPendingReplayPath(pendingReplayPath) {
    set({ pendingReplayPath });
  },
  setHandoffMode(mode) {
    set((s) => ({ handoff: { ...s.handoff, mode } }));
  },
  setHandoffChannel(channelId) {
    set((s) => ({ handoff: { ...s.handoff, channelId } }));
  },
  setSendProgress(sendProgress) {
    set((s) => ({ handoff: { ...s.handoff, sendProgress } }));
  },
  resetHandoff() {
    set({ handoff: initialHandoff() });
  },
  reset() {
    set(initialFields());
  },
}));

export function isReplaySession(session: RoastSessionRef | null): boolean {
  return session !== null && session.id.startsWith('replay');
}
