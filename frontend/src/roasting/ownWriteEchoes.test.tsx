// Our own writes against the controller's report of them: the echo of a write
// that its writer records is not recorded a second time, and a change made at
// the roaster is never taken for an echo of a write that did not happen.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CommandOutcome } from '../automation/commandExecutor';
import { SetpointScheduler } from '../automation/setpointScheduler';
import { TriggerEngine } from '../automation/triggerEngine';
import type { CommandMap } from '../model/commandMap';
import type { RoasterRecord } from '../model/roasterRecord';
import type { TriggerRecord } from '../model/triggerRecord';
import { useAutomationStore } from '../stores/automationStore';
import { useConnectionStore } from '../stores/connectionStore';
import { useEventStore } from '../stores/eventStore';
import { useRoastingStore } from '../stores/roastingStore';
import { LivePointHandler } from './livePointHandler';

const execute = vi.hoisted(() => vi.fn());
vi.mock('../automation/executeCommand', () => ({ executeCommand: execute }));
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
let clock = 0;
let now = 0;
const roasting = () => useRoastingStore.getState();
/** Control events made from the controller's reports (the others carry their writer's label). */
const fromReports = () => roasting().controlEvents.filter((event) => event.label.startsWith('Q'));

/** The controller reports `value` as the command's current value: drum under "drum", burner under "burner_set". */
function report(key: 'drum' | 'burner', value: number) {
  clock += 1;
  const parsed: Record<string, number> = key === 'drum' ? { drum: value } : { burner: value, burner_set: value };
  handler.handle({ sessionId: 'live', timestamp: clock, bt: 150, et: 200, ror: 0, airRor: 0, power: null, airflow: null, drumSpeed: null, pressure: null, dbBlocks: [{ dbNumber: 0, rawHex: '', byteCount: 2, parsed }] });
}

/** The operator steps the slider of `id` by +5 from what the controller reports; resolves once the write has ended. */
async function sliderStep(id: string) {
  const view = render(<ControlCommandBar />);
  const row = screen.getByLabelText(id === 'drum' ? 'Drum' : 'Burner').parentElement as HTMLElement;
  fireEvent.click(Array.from(row.querySelectorAll('button')).find((button) => button.textContent === '+5') as HTMLButtonElement);
  await act(() => vi.advanceTimersByTimeAsync(1000));
  await act(() => vi.advanceTimersByTimeAsync(0));
  view.unmount();
}

function scheduler() {
  return new SetpointScheduler({
    view: () => ({ isRoasting: true, elapsedTime: 5, charged: true, controlMap, recordingTime: clock }),
    execute,
    addControlEvent: (event) => roasting().addControlEvent(event),
    notifyWriteFailed: () => {},
    now: () => now,
  });
}

function trigger(action: string, value: number): TriggerRecord {
  return {
    id: 't1', profileId: 'p', name: 'Up', enabled: true, beforeTP: true, persistAfterStop: false, conditions: [],
    actions: [{ id: 'a1', action, value }], order: 0, createdAt: '', updatedAt: '',
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  // Notes of an earlier case are long past.
  vi.setSystemTime(Date.now() + 3_600_000);
  execute.mockReset().mockResolvedValue('written');
  useConnectionStore.setState({ status: 'connected', activeRoaster: { id: 'r1', name: 'Sim', controlCommandMap: controlMap } as unknown as RoasterRecord });
  useAutomationStore.getState().unloadProfile();
  useEventStore.getState().clearEvents();
  roasting().reset();
  roasting().startStandby();
  roasting().startRoasting({ id: 'session-1' });
  clock = 0;
  now = 0;
  handler = new LivePointHandler({ settings: () => ({ duplicateInterpolation: 0, spikeFilterLevel: 0, dischargeDetectionEnabled: false, dischargeDetectionCountdown: 15 }), controlCommandMap: () => null });
});
afterEach(() => {
  handler.dispose();
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('a write that did not happen leaves nothing behind', () => {
  const slider = (outcome: () => Promise<CommandOutcome>) => async () => {
    execute.mockImplementation(outcome);
    await sliderStep('drum');
  };
  it.each([
    ['a slider write that fails', 40, slider(() => Promise.reject('Modbus exception')), [45], [45]],
    ['a slider write that ends superseded', 40, slider(() => Promise.resolve('superseded')), [45], [45]],
    ['a slider write that ends no-write', 40, slider(() => Promise.resolve('no-write')), [45], [45]],
    ['a slider write that ends not-found', 40, slider(() => Promise.resolve('not-found')), [45], [45]],
    [
      // The echo of the landed retry is the write's; what follows is the operator's.
      'a scheduler write that lands on its retry',
      50,
      async () => {
        useAutomationStore.getState().loadProfile({ id: 'p', name: 'P', setpoints: {} }, { drum: [{ time: 0, value: 55 }] }, []);
        execute.mockRejectedValueOnce('Not connected').mockResolvedValue('written');
        const engine = scheduler();
        engine.tick();
        await vi.advanceTimersByTimeAsync(0);
        now += 1000;
        engine.tick();
        await vi.advanceTimersByTimeAsync(0);
        expect(execute).toHaveBeenCalledTimes(2);
      },
      [55, 50, 55],
      [50, 55],
    ],
  ])('%s: the operator\'s change at the roaster is recorded', async (_case, start, write, reports, recorded) => {
    report('drum', start);
    await write();
    for (const value of reports) report('drum', value);
    expect(fromReports().map((event) => [event.type, event.value])).toEqual(recorded.map((value) => [1, value]));
  });

  it('a newer write of the same command keeps its note when an older one ends unwritten', async () => {
    report('drum', 40);
    let endSlider: (outcome: CommandOutcome) => void = () => {};
    execute.mockImplementationOnce(() => new Promise((resolve) => (endSlider = resolve)));
    const view = render(<ControlCommandBar />);
    fireEvent.click(Array.from((screen.getByLabelText('Drum').parentElement as HTMLElement).querySelectorAll('button')).find((b) => b.textContent === '+5')!);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    // The scheduler writes 50 while the slider's 45 waits; the slider's write then gives way.
    useAutomationStore.getState().loadProfile({ id: 'p', name: 'P', setpoints: {} }, { drum: [{ time: 0, value: 50 }] }, []);
    scheduler().tick();
    await act(async () => endSlider('superseded'));
    view.unmount();
    report('drum', 50);
    report('drum', 45);
    expect(fromReports().map((event) => event.value)).toEqual([45]);
    expect(roasting().controlEvents.filter((event) => event.label === 'D50')).toHaveLength(1);
  });
});

describe('a write known under another key than its report', () => {
  it.each([
    ['the slider bar', async () => sliderStep('burner'), 'Q45'],
    [
      'the setpoint scheduler',
      async () => {
        useAutomationStore.getState().loadProfile({ id: 'p', name: 'P', setpoints: {} }, { burner: [{ time: 0, value: 45 }] }, []);
        scheduler().tick();
        await vi.advanceTimersByTimeAsync(0);
      },
      'B45',
    ],
    [
      'the trigger engine',
      async () => {
        useAutomationStore.getState().loadProfile({ id: 'p', name: 'P', setpoints: {} }, {}, [trigger('gas', 45)]);
        new TriggerEngine({
          view: () => ({ isRoasting: true, elapsedTime: 5, latestPoint: null, events: [], roaster: { id: 'r1', name: 'Sim', controlCommandMap: controlMap }, recordingTime: clock }),
          execute,
          addControlEvent: (event) => roasting().addControlEvent(event),
          playNotification: () => {},
          setTimer: () => {},
        }).tick();
        await vi.advanceTimersByTimeAsync(0);
      },
      'T:Up',
    ],
  ])('a burner write by %s that the controller reports as burner_set is recorded once', async (_writer, write, label) => {
    report('burner', 40);
    await write();
    report('burner', 45);
    expect(roasting().controlEvents.map((event) => [event.type, event.value, event.label])).toEqual([[3, 45, label]]);
  });
});
