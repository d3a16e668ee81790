// Our own writes racing the controller's reports of them: an echo before the
// write's answer, writers of one control in flight together, a reconnect.
// The real writers, executor and live-data handler run; only the device
// bindings stand in, each write waiting until the case answers it.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { SetpointScheduler } from '../automation/setpointScheduler';
import { TriggerEngine } from '../automation/triggerEngine';
import { executeCommand } from '../automation/executeCommand';
import type { CommandMap } from '../model/commandMap';
import type { RoasterRecord } from '../model/roasterRecord';
import type { SetpointCurves } from '../model/interpolateSetpoint';
import { useAutomationStore } from '../stores/automationStore';
import { useConnectionStore } from '../stores/connectionStore';
import { useEventStore } from '../stores/eventStore';
import { useRoastingStore } from '../stores/roastingStore';
import { LivePointHandler } from './livePointHandler';

interface DeviceWrite {
  value: number;
  answer(error?: string): void;
}
// Writes the controller has not answered yet, oldest first.
const deviceWrites = vi.hoisted(() => [] as DeviceWrite[]);
vi.mock('../bindings/device', () => {
  const write = (request: { value: number }) =>
    new Promise<null>((resolve, reject) =>
      deviceWrites.push({ value: request.value, answer: (error) => (error === undefined ? resolve(null) : reject(error)) }),
    );
  return { serialWriteRegister: write, serialWriteDb: write, serialWriteDbBool: write, serialWriteCoil: write };
});
vi.mock('../bindings/shell', () => ({ hapticImpact: () => Promise.resolve() }));

const { ControlCommandBar } = await import('./ControlCommandBar');

const controlMap: CommandMap = {
  protocol: 'modbus',
  commands: [
    { id: 'drum', labelKey: 'custom:Drum', category: 'slider', address: 3, min: 0, max: 100 },
    { id: 'burner', labelKey: 'custom:Burner', category: 'slider', address: 1, min: 0, max: 100 },
    { id: 'gas', labelKey: 'custom:Gas', category: 'slider', address: 2, min: 0, max: 100, visible: false },
  ],
};

let handler: LivePointHandler;
let scheduler: SetpointScheduler;
let engine: TriggerEngine;
let clock = 0;
let now = 0;
const roasting = () => useRoastingStore.getState();
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

type Step = () => Promise<void>;

/** The controller reports `value` as the control's set value: drum under "drum", burner under "burner_set". */
const report = (control: 'drum' | 'burner', value: number): Step => async () => {
  clock += 1;
  const parsed: Record<string, number> = control === 'drum' ? { drum: value } : { burner: value, burner_set: value };
  handler.handle({ sessionId: 'live', timestamp: clock, bt: 150, et: 200, ror: 0, airRor: 0, power: null, airflow: null, drumSpeed: null, pressure: null, dbBlocks: [{ dbNumber: 0, rawHex: '', byteCount: 2, parsed }] });
  await settle();
};
/** The operator presses +5 on the drum slider; its write starts a second later. */
const slider: Step = async () => {
  const row = screen.getByLabelText('Drum').parentElement as HTMLElement;
  fireEvent.click(Array.from(row.querySelectorAll('button')).find((button) => button.textContent === '+5') as HTMLButtonElement);
  await act(() => vi.advanceTimersByTimeAsync(1000));
};
/** Loads a profile with these curves and, given one, a trigger writing `action` = `value` at once. */
const load = (curves: SetpointCurves, trigger?: [string, number]): Step => async () => {
  const triggers = trigger
    ? [{ id: 't1', profileId: 'p', name: 'Up', enabled: true, beforeTP: true, persistAfterStop: false, conditions: [], actions: [{ id: 'a1', action: trigger[0], value: trigger[1] }], order: 0, createdAt: '', updatedAt: '' }]
    : [];
  useAutomationStore.getState().loadProfile({ id: 'p', name: 'P', setpoints: {} }, curves, triggers);
};
/** A scheduler tick a second after the last: the first writes the curves, later ones retry what failed. */
const tick: Step = async () => {
  now += 1000;
  scheduler.tick();
  await settle();
};
const fire: Step = async () => {
  engine.tick();
  await settle();
};
/** The controller answers the oldest waiting write of `value`: acknowledged, or failed with `error`. */
const answer = (value: number, error?: string): Step => async () => {
  const index = deviceWrites.findIndex((write) => write.value === value);
  expect(index, `a write of ${value} waits for its answer`).toBeGreaterThanOrEqual(0);
  deviceWrites.splice(index, 1)[0].answer(error);
  await settle();
};
const ack = (value: number) => answer(value);
const timeout = (value: number) => answer(value, 'Modbus write timed out');
/** The connection drops and comes back: the handler sees the loss, the next report is a new baseline. */
const reconnect: Step = async () => handler.connectionLost();

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  // Notes of an earlier case are long past.
  vi.setSystemTime(Date.now() + 3_600_000);
  deviceWrites.length = 0;
  useConnectionStore.setState({ status: 'connected', activeRoaster: { id: 'r1', name: 'Sim', controlCommandMap: controlMap } as unknown as RoasterRecord });
  useAutomationStore.getState().unloadProfile();
  useEventStore.getState().clearEvents();
  roasting().reset();
  roasting().startStandby();
  roasting().startRoasting({ id: 'session-1' });
  clock = 0;
  now = 0;
  handler = new LivePointHandler({ settings: () => ({ duplicateInterpolation: 0, spikeFilterLevel: 0, dischargeDetectionEnabled: false, dischargeDetectionCountdown: 15 }), controlCommandMap: () => null });
  scheduler = new SetpointScheduler({
    view: () => ({ isRoasting: roasting().isRoasting, elapsedTime: 5, charged: true, controlMap, recordingTime: clock }),
    execute: executeCommand,
    addControlEvent: (event) => roasting().addControlEvent(event),
    notifyWriteFailed: () => {},
    now: () => now,
  });
  engine = new TriggerEngine({
    view: () => ({ isRoasting: roasting().isRoasting, elapsedTime: 5, latestPoint: null, events: [], roaster: { id: 'r1', name: 'Sim', controlCommandMap: controlMap }, recordingTime: clock }),
    execute: executeCommand,
    addControlEvent: (event) => roasting().addControlEvent(event),
    playNotification: () => {},
    setTimer: () => {},
  });
  render(<ControlCommandBar />);
});
afterEach(() => {
  handler.dispose();
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// Writers' events carry their label (D drum slider or curve, B burner curve,
// T: a trigger); Q marks a change made at the roaster.
it.each<[string, Step[], Array<[string, number]>]>([
  [
    'a scheduler write whose echo comes before its timeout, then the operator turns 55 → 50 → 55',
    [report('drum', 40), load({ drum: [{ time: 0, value: 55 }] }), tick, report('drum', 55), timeout(55), report('drum', 50), report('drum', 55)],
    [['D55', 55], ['Q50', 50], ['Q55', 55]],
  ],
  [
    'the same, and the scheduler retries 55, which is written',
    [report('drum', 40), load({ drum: [{ time: 0, value: 55 }] }), tick, report('drum', 55), timeout(55), tick, ack(55), report('drum', 55), report('drum', 50), report('drum', 55)],
    [['D55', 55], ['Q50', 50], ['Q55', 55]],
  ],
  [
    'a slider write whose echo comes before its timeout, then the operator turns 45 → 40 → 45',
    [report('drum', 40), slider, report('drum', 45), timeout(45), report('drum', 40), report('drum', 45)],
    [['D45', 45], ['Q40', 40], ['Q45', 45]],
  ],
  [
    'a trigger writing burner 60 and the scheduler 45 in flight together, the controller showing 60 then 45 before the answers',
    [report('burner', 40), load({ burner: [{ time: 0, value: 45 }] }, ['gas', 60]), fire, tick, report('burner', 60), report('burner', 45), ack(60), ack(45)],
    [['T:Up', 60], ['B45', 45]],
  ],
  [
    'the slider writing 45 and then the scheduler 55, both answered before the controller shows 45 then 55',
    [report('drum', 40), slider, load({ drum: [{ time: 0, value: 55 }] }), tick, ack(45), ack(55), report('drum', 45), report('drum', 55)],
    [['D45', 45], ['D55', 55]],
  ],
  [
    'a written 55 whose echo is lost to a reconnect, the new baseline showing 55, then the operator turns 55 → 50 → 55',
    [report('drum', 40), load({ drum: [{ time: 0, value: 55 }] }), tick, ack(55), reconnect, report('drum', 55), report('drum', 50), report('drum', 55)],
    [['D55', 55], ['Q50', 50], ['Q55', 55]],
  ],
])('%s: one event per real change, the last one the value the controller shows', async (_case, steps, recorded) => {
  for (const step of steps) await step();
  const events = roasting().controlEvents;
  expect(events.map((event) => [event.label, event.value])).toEqual(recorded);
  expect(deviceWrites).toEqual([]);
});
