import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SetpointCurves } from '../model/interpolateSetpoint';
import { useAutomationStore } from '../stores/automationStore';
import { takeOwnWriteEcho } from '../stores/ownWrites';
import type { CommandMap } from '../model/commandMap';
import type { CommandOutcome } from './commandExecutor';
import { SetpointScheduler, type ControlEventRecord, type SchedulerView } from './setpointScheduler';

const controlMap: CommandMap = {
  protocol: 'modbus',
  commands: [
    { id: 'burner', category: 'slider', address: 1 },
    { id: 'airflow', category: 'slider', address: 2 },
  ],
};

describe('SetpointScheduler', () => {
  let view: SchedulerView;
  let writes: Array<{ id: string; value: number; at: number }>;
  let events: ControlEventRecord[];
  let failures: string[];
  let answer: (id: string) => Promise<CommandOutcome>;
  let scheduler: SetpointScheduler;
  let timer: ReturnType<typeof setInterval>;

  function load(setpoints: SetpointCurves) {
    useAutomationStore.getState().loadProfile({ id: 'p', name: 'P', setpoints }, setpoints, []);
  }
  async function runTo(elapsed: number) {
    // The roast clock advances one second per tick.
    while (view.elapsedTime < elapsed) {
      view.elapsedTime += 1;
      view.recordingTime = view.elapsedTime;
      await vi.advanceTimersByTimeAsync(1000);
    }
  }
  const values = (id = 'burner') => writes.filter((write) => write.id === id).map((write) => [write.at, write.value]);

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'info').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    useAutomationStore.getState().unloadProfile();
    view = { isRoasting: true, elapsedTime: 0, charged: true, controlMap, recordingTime: 0 };
    writes = [];
    events = [];
    failures = [];
    answer = () => Promise.resolve('written');
    scheduler = new SetpointScheduler({
      view: () => view,
      execute: (_map, id, value) => {
        writes.push({ id, value, at: view.elapsedTime });
        return answer(id);
      },
      addControlEvent: (event) => events.push(event),
      notifyWriteFailed: (category) => failures.push(category),
      now: () => Date.now(),
    });
    timer = setInterval(() => scheduler.tick(), 1000);
  });
  afterEach(() => {
    clearInterval(timer);
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('evaluates every five seconds of roast time and writes only changed values', async () => {
    load({ burner: [{ time: 0, value: 40 }, { time: 10, value: 60 }, { time: 100, value: 60 }] });
    await runTo(20);
    expect(values()).toEqual([[5, 50], [10, 60]]);
    expect(events).toEqual([
      { timestamp: 5, type: 3, value: 50, label: 'B50' },
      { timestamp: 10, type: 3, value: 60, label: 'B60' },
    ]);
  });

  it('a write it records is known as its own when the controller reports it back', async () => {
    load({ drum: [{ time: 0, value: 55 }] });
    await runTo(5);
    expect(takeOwnWriteEcho(1, 55)).toBe(true);
  });

  it('two curves are written at the first evaluation in key order, each with its event', async () => {
    load({ airflow: [{ time: 0, value: 30 }], burner: [{ time: 0, value: 70 }] });
    await runTo(5);
    expect(writes.map((write) => write.id)).toEqual(['airflow', 'burner']);
    expect(events.map((event) => event.type)).toEqual([2, 3]);
  });

  it('before CHARGE holds the start; a late CHARGE re-bases the clock and the curve restarts at the next tick', async () => {
    load({ burner: [{ time: 0, value: 40 }, { time: 60, value: 100 }] });
    view.charged = false;
    await runTo(120);
    expect(values()).toEqual([[5, 40]]);
    view.charged = true;
    view.elapsedTime = -1; // CHARGE: the clock restarts at 0 on the next point
    await runTo(0);
    await runTo(30);
    expect(values()).toEqual([[5, 40], [5, 45], [10, 50], [15, 55], [20, 60], [25, 65], [30, 70]]);
  });

  it('a clock moved back by a seek evaluates on the next tick', async () => {
    load({ burner: [{ time: 0, value: 0 }, { time: 100, value: 100 }] });
    await runTo(60);
    view.elapsedTime = 19;
    await runTo(20);
    expect(values().at(-1)).toEqual([20, 20]);
  });

  it('a replay taken back to 10 s stands where it stood then: what it recorded by 10 s is not written again, and the curve goes on from there', async () => {
    load({ burner: [{ time: 0, value: 0 }, { time: 100, value: 100 }] });
    await runTo(40);
    const before = events.length;
    view.elapsedTime = 10;
    view.recordingTime = 10;
    scheduler.rewind(10);
    await vi.advanceTimersByTimeAsync(1000);
    await runTo(15);
    expect(events.slice(before)).toEqual([{ timestamp: 15, type: 3, value: 15, label: 'B15' }]);
  });

  it('a failed write is retried once a second until it lands, with one warning per outage', async () => {
    load({ burner: [{ time: 0, value: 40 }] });
    let failing = true;
    answer = () => (failing ? Promise.reject('Not connected — cannot write to PLC') : Promise.resolve('written'));
    await runTo(9);
    expect(values()).toEqual([[5, 40], [6, 40], [7, 40], [8, 40], [9, 40]]);
    expect(failures).toEqual(['burner']);
    expect(events).toEqual([]);
    failing = false;
    await runTo(15);
    expect(values()).toHaveLength(6);
    expect(events).toHaveLength(1);
    expect(useAutomationStore.getState().lastSentValues).toEqual({ burner: 40 });
  });

  it('a failed value is superseded by the next value of the curve', async () => {
    load({ burner: [{ time: 0, value: 0 }, { time: 100, value: 100 }] });
    answer = () => Promise.reject(new Error('timeout'));
    await runTo(11);
    expect(values()).toEqual([[5, 5], [6, 5], [7, 5], [8, 5], [9, 5], [10, 10], [11, 10]]);
  });

  it('re-sends the current values after a reconnect', async () => {
    load({ burner: [{ time: 0, value: 40 }] });
    await runTo(7);
    scheduler.resendAfterReconnect();
    await runTo(8);
    expect(values()).toEqual([[5, 40], [8, 40]]);
    expect(events).toHaveLength(2);
  });

  it('writes nothing once the recording stops, and nothing without a control map', async () => {
    load({ burner: [{ time: 0, value: 0 }, { time: 100, value: 100 }] });
    view.controlMap = undefined;
    await runTo(6);
    expect(useAutomationStore.getState().lastSetpointSendTime).toBe(0);
    view.controlMap = controlMap;
    await runTo(7);
    view.isRoasting = false;
    await runTo(30);
    expect(values()).toEqual([[7, 7]]);
  });

  it('a replay records the curve but the executor writes nothing', async () => {
    load({ burner: [{ time: 0, value: 40 }] });
    answer = () => Promise.resolve('blocked');
    await runTo(5);
    expect(events).toEqual([{ timestamp: 5, type: 3, value: 40, label: 'B40' }]);
  });

  it('a command missing from the map counts as sent and records no event', async () => {
    load({ gas: [{ time: 0, value: 40 }] });
    answer = () => Promise.resolve('not-found');
    await runTo(12);
    expect(values('gas')).toEqual([[5, 40]]);
    expect(events).toEqual([]);
  });
});
