import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useEventStore } from '../stores/eventStore';
import { noteOwnWrite } from '../stores/ownWrites';
import { useRoastingStore } from '../stores/roastingStore';
import { LivePointHandler, type LiveSettings } from './livePointHandler';
import type { RoastingDataPoint } from '../bindings/events';

const settings: LiveSettings = {
  duplicateInterpolation: 0,
  spikeFilterLevel: 0,
  dischargeDetectionEnabled: true,
  dischargeDetectionCountdown: 15,
};

let endReplay: ReturnType<typeof vi.fn>;
let handler: LivePointHandler;

function live(timestamp: number, bt: number | null = 150, patch: Partial<RoastingDataPoint> = {}): RoastingDataPoint {
  return { sessionId: 'live', timestamp, bt, et: 200, ror: 0, airRor: 0, power: null, airflow: null, drumSpeed: null, pressure: null, ...patch };
}

const roasting = () => useRoastingStore.getState();
const times = () => roasting().dataPoints.map((p) => p.timestamp);

beforeEach(() => {
  useRoastingStore.getState().reset();
  useEventStore.getState().clearEvents();
  useEventStore.getState().resetDetection();
  endReplay = vi.fn(() => {
    useRoastingStore.getState().stopRoasting();
  });
  handler = new LivePointHandler({ settings: () => settings, controlCommandMap: () => null, endReplay });
});
afterEach(() => handler.dispose());

describe('time base', () => {
  it('idle: only the latest point, on reader time', () => {
    handler.handle(live(42));
    expect(roasting().latestPoint?.timestamp).toBe(42);
    expect(roasting().dataPoints).toHaveLength(0);
  });

  it('standby: a trace from 0 with no elapsed time', () => {
    roasting().startStandby();
    [100, 101, 102].forEach((t) => handler.handle(live(t)));
    expect(times()).toEqual([0, 1, 2]);
    expect(roasting().elapsedTime).toBe(0);
  });

  it('a 5 s countdown records from −5 s and the recording continues its trace', () => {
    roasting().startStandby();
    roasting().startCountdown(5);
    [10, 11, 12, 13, 14].forEach((t) => handler.handle(live(t)));
    expect(times()).toEqual([-5, -4, -3, -2, -1]);
    expect(roasting().elapsedTime).toBe(0);
    roasting().startRoasting({ id: 'session-1' });
    [15, 16].forEach((t) => handler.handle(live(t)));
    expect(times()).toEqual([-5, -4, -3, -2, -1, 0, 1]);
    expect(roasting().elapsedTime).toBe(1);
  });

  it('absorbs a reader restart: 400 s, then a recording time of 3 s lands at 401 s', () => {
    roasting().startStandby();
    roasting().startRoasting({ id: 's' });
    handler.handle(live(1000));
    handler.handle(live(1400));
    handler.handle(live(3));
    handler.handle(live(4));
    handler.handle(live(5));
    expect(times()).toEqual([0, 400, 401, 402, 403]);
  });

  it('never records a time at or below the last one', () => {
    roasting().startStandby();
    roasting().startRoasting({ id: 's' });
    [0, 1, 2, 3, 1.5, 2.5].forEach((t) => handler.handle(live(t)));
    const t = times();
    for (let i = 1; i < t.length; i++) expect(t[i]).toBeGreaterThan(t[i - 1]);
  });

  it('a cancelled countdown leaves no countdown state and a fresh standby trace', () => {
    roasting().startStandby();
    roasting().startCountdown(5);
    [10, 11].forEach((t) => handler.handle(live(t)));
    roasting().cancelCountdown();
    expect(roasting()).toMatchObject({ isCountingDown: false, countdownSeconds: 0, initialCountdownSeconds: 0, dataOffset: null });
    [12, 13].forEach((t) => handler.handle(live(t)));
    expect(times()).toEqual([0, 1]);
    roasting().startRoasting({ id: 's' });
    expect(roasting().dataPoints).toHaveLength(0);
  });
});

describe('recording', () => {
  function roast(points: Array<[number, number | null]>) {
    roasting().startStandby();
    roasting().startRoasting({ id: 's' });
    for (const [t, bt] of points) handler.handle(live(t, bt));
  }

  it('detects CHARGE and restarts the roast clock from it', () => {
    roast([[0, 200], [1, 201], [2, 199], [3, 195], [4, 194], [5, 180]]);
    expect(useEventStore.getState().getEvent('charge')?.time).toBe(1);
    expect(roasting().elapsedTime).toBe(4);
  });

  it.each([null, Number.NaN])('a missing bean temperature (%s) never fires CHARGE and is recorded as missing', (missing) => {
    roast([[0, 200], [1, 201], [2, missing], [3, missing], [4, 200]]);
    expect(useEventStore.getState().hasEvent('charge')).toBe(false);
    expect(roasting().dataPoints[2].bt).toBeNull();
  });

  it('derives control events from setpoint registers', () => {
    roasting().startStandby();
    roasting().startRoasting({ id: 's' });
    const block = (burner: number) => ({ dbBlocks: [{ dbNumber: 0, rawHex: '', byteCount: 2, parsed: { burner_set: burner } }] });
    handler.handle(live(0, 100, block(40)));
    handler.handle(live(1, 100, block(40.2)));
    handler.handle(live(2, 100, block(60)));
    expect(roasting().controlEvents).toEqual([{ timestamp: 2, type: 3, value: 60, label: 'Q60' }]);
  });

  it('a change the controller reports after our own write is not recorded again; a change made at the roaster is', () => {
    roasting().startStandby();
    roasting().startRoasting({ id: 's' });
    const block = (drum: number) => ({ dbBlocks: [{ dbNumber: 0, rawHex: '', byteCount: 2, parsed: { drum } }] });
    handler.handle(live(0, 100, block(40)));
    noteOwnWrite(1, 50);
    handler.handle(live(1, 100, block(50)));
    handler.handle(live(2, 100, block(70)));
    noteOwnWrite(1, 30);
    handler.handle(live(3, 100, block(45)));
    expect(roasting().controlEvents).toEqual([
      { timestamp: 2, type: 1, value: 70, label: 'Q70' },
      { timestamp: 3, type: 1, value: 45, label: 'Q45' },
    ]);
  });

  it('logs the discharge notice once per countdown period and never stops the recording', () => {
    vi.useFakeTimers();
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    try {
      roast([[0, 200]]);
      useEventStore.getState().addEvent({ id: 'd', type: 'drop', time: 0, bt: 0, et: 0, auto: false });
      for (let t = 1; t <= 20; t++) {
        handler.handle(live(t, 200));
        vi.advanceTimersByTime(1000);
      }
      const notices = info.mock.calls.filter((c) => String(c[0]).startsWith('[dischargeDetect]'));
      expect(notices).toHaveLength(2);
      expect(roasting().isRoasting).toBe(true);
    } finally {
      info.mockRestore();
      vi.useRealTimers();
    }
  });

  it('0/0 readings after a connection loss right after FC are missing: no DROP, no BT 0 recorded', () => {
    roast([[0, 200], [1, 201], [2, 190]]);
    for (const type of ['tp', 'dry_end', 'fc_start'] as const)
      useEventStore.getState().addEvent({ id: type, type, time: 2, bt: 195, et: 220, auto: false });
    for (let t = 3; t <= 8; t++) handler.handle(live(t, 190 + t));
    handler.connectionLost();
    handler.handle(live(9, 0, { et: 0 }));
    handler.handle(live(10, 0, { et: 0 }));
    handler.handle(live(11, 200));
    handler.handle(live(12, 0, { et: 0 }));
    handler.handle(live(13, 201));
    expect(useEventStore.getState().hasEvent('drop')).toBe(false);
    const tail = roasting().dataPoints.slice(-5).map((p) => [p.bt, p.et]);
    // Missing until a real reading; after it a dropout holds the last value.
    expect(tail).toEqual([[null, null], [null, null], [200, 200], [200, 200], [201, 200]]);
  });

  it('a roaster without an ET probe (ET always 0) records its points and detects CHARGE', () => {
    roast([]);
    [200, 201, 199, 194, 193].forEach((bt, t) => handler.handle(live(t, bt, { et: 0 })));
    expect(roasting().dataPoints.map((p) => [p.bt, p.et])).toEqual([[200, null], [201, null], [199, null], [194, null], [193, null]]);
    expect(useEventStore.getState().getEvent('charge')?.time).toBe(1);
  });

  it('after a connection loss clears the latest point', () => {
    roast([[0, 150], [1, 151]]);
    handler.connectionLost();
    expect(roasting().latestPoint).toBeNull();
  });
});

describe('replay and live told apart by the point', () => {
  it('a replay session left over does not turn a live countdown into a replay', () => {
    roasting().startRoasting({ id: 'replay-old' });
    roasting().stopRoasting();
    roasting().startStandby();
    roasting().startCountdown(5);
    expect(roasting().currentSession).toBeNull();
    handler.handle(live(50));
    expect(times()).toEqual([-5]);
  });

  it('a live point during a replay ends the replay instead of joining it', () => {
    roasting().startStandby();
    roasting().startRoasting({ id: 'replay-1' });
    handler.handle({ ...live(0), sessionId: 'replay' });
    handler.handle({ ...live(1), sessionId: 'replay' });
    handler.handle(live(777));
    expect(endReplay).toHaveBeenCalledTimes(1);
    expect(times()).toEqual([0, 1]);
  });

  it('releases pending file events as the replay reaches them, skipping types already there', () => {
    roasting().startStandby();
    roasting().startRoasting({ id: 'replay-1' });
    useEventStore.getState().addEvent({ id: 'c', type: 'charge', time: 0, bt: 1, et: 1, auto: true });
    roasting().setReplayPendingEvents([
      { type: 'charge', time: 0, bt: 200, et: 210 },
      { type: 'tp', time: 2, bt: 90, et: 150 },
    ]);
    roasting().setReplayPendingControlEvents([{ timestamp: 1, type: 3, value: 50, label: 'Q50' }]);
    [0, 1, 2].forEach((t) => handler.handle({ ...live(t), sessionId: 'replay' }));
    expect(useEventStore.getState().events.map((e) => [e.type, e.bt])).toEqual([['charge', 1], ['tp', 90]]);
    expect(roasting().replayPendingEvents).toEqual([]);
    expect(roasting().controlEvents).toHaveLength(1);
  });

  const replayPoint = (t: number) => ({ ...live(t, 100 + t), sessionId: 'replay' });
  const burner = (timestamp: number) => ({ timestamp, type: 3, value: timestamp * 10, label: `Q${timestamp * 10}` });

  it('a seek back at speed: points still on their way and the re-sent target leave times ascending, without duplicates or lost control events', () => {
    roasting().startStandby();
    roasting().startRoasting({ id: 'replay-1' });
    roasting().loadReplayControlEvents([2, 4, 6, 8].map(burner));
    roasting().setReplayPendingEvents([{ type: 'fc_start', time: 6, bt: 196, et: 0 }]);
    for (let t = 0; t <= 8; t++) handler.handle(replayPoint(t));
    // The panel's seek to 3 s, then two points sent before the engine took the seek.
    roasting().rewindReplay(3, true);
    expect(times()).toEqual([0, 1, 2, 3]);
    expect(roasting().controlEvents.map((e) => e.timestamp)).toEqual([2]);
    handler.handle(replayPoint(9));
    handler.handle(replayPoint(10));
    // The engine starts again at the target.
    for (let t = 3; t <= 10; t++) handler.handle(replayPoint(t));
    expect(times()).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    expect(roasting().controlEvents.map((e) => e.timestamp)).toEqual([2, 4, 6, 8]);
    expect(roasting().replayPendingControlEvents).toEqual([]);
    expect(useEventStore.getState().events.map((e) => [e.type, e.time])).toEqual([['fc_start', 6]]);
    expect(roasting().elapsedTime).toBe(10);
  });

  it('a replay point at or below the last recorded time cuts the tail back to its time', () => {
    roasting().startStandby();
    roasting().startRoasting({ id: 'replay-1' });
    roasting().loadReplayControlEvents([burner(4)]);
    useEventStore.getState().addEvent({ id: 'm', type: 'sc_start', time: 5, bt: 220, et: 0, auto: false });
    for (let t = 0; t <= 6; t++) handler.handle(replayPoint(t));
    handler.handle(replayPoint(2.5));
    expect(times()).toEqual([0, 1, 2, 2.5]);
    expect(roasting().controlEvents).toEqual([]);
    expect(roasting().replayPendingControlEvents).toEqual([burner(4)]);
    // A mark the operator set after the cut is gone, as with a seek.
    expect(useEventStore.getState().hasEvent('sc_start')).toBe(false);
  });

  it('drops replay points outside a replay session', () => {
    roasting().startStandby();
    roasting().startRoasting({ id: 'live-session' });
    handler.handle({ ...live(0), sessionId: 'replay' });
    expect(roasting().dataPoints).toHaveLength(0);
  });
});

describe('live hand-over', () => {
  it('broadcasts recorded points while handing over, and keeps this roaster out of a roast taken over', () => {
    const broadcastPoint = vi.fn();
    handler.dispose();
    handler = new LivePointHandler({ settings: () => settings, controlCommandMap: () => null, broadcastPoint });
    roasting().startRoasting({ id: 's1' });
    handler.handle(live(10));
    roasting().setHandoffMode('waiting');
    handler.handle(live(11));
    expect(broadcastPoint.mock.calls.map(([p]) => p.timestamp)).toEqual([1]);

    roasting().setHandoffMode('receiving');
    handler.handle(live(12));
    expect(times()).toEqual([0, 1]);
    expect(roasting().latestPoint?.timestamp).toBe(1);
  });
});
