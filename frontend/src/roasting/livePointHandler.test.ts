import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useEventStore } from '../stores/eventStore';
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
