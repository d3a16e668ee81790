import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAutomationStore } from '../stores/automationStore';
import type { TriggerAction, TriggerCondition, TriggerRecord } from '../model/triggerRecord';
import type { CommandOutcome } from './commandExecutor';
import type { WriteMode } from './commandWrites';
import type { ControlEventRecord } from './setpointScheduler';
import { TriggerEngine, type EngineRoaster, type EngineView } from './triggerEngine';

const roaster: EngineRoaster = {
  id: 'r1',
  name: 'Sim',
  controlCommandMap: { protocol: 'modbus', commands: [{ id: 'burner', category: 'slider', address: 1 }] },
  switchCommandMap: {
    protocol: 'modbus',
    commands: [
      { id: 'buzzer', category: 'button', address: 5 },
      { id: 'cooling', category: 'button', address: 6, value: 3 },
    ],
  },
};

function trigger(name: string, conditions: Array<Partial<TriggerCondition>>, actions: Array<Partial<TriggerAction>>, beforeTP = false): TriggerRecord {
  return {
    id: name,
    profileId: 'p',
    name,
    enabled: true,
    beforeTP,
    persistAfterStop: false,
    conditions: conditions.map((condition, index) => ({ id: `c${index}`, condition: 'time', operation: 'gte', value: '0:00', ...condition })),
    actions: actions.map((action, index) => ({ id: `a${index}`, action: 'burner', value: 0, ...action })),
    order: 0,
    createdAt: '',
    updatedAt: '',
  };
}

describe('TriggerEngine', () => {
  let view: EngineView;
  let writes: Array<{ id: string; value: number; mode?: WriteMode }>;
  let events: ControlEventRecord[];
  let sounds: number[];
  let outcome: () => Promise<CommandOutcome>;
  let engine: TriggerEngine;

  function load(triggers: TriggerRecord[]) {
    useAutomationStore.getState().loadProfile({ id: 'p', name: 'P', setpoints: {} }, {}, triggers);
  }
  async function tick() {
    engine.tick();
    await vi.advanceTimersByTimeAsync(0);
  }

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'info').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    useAutomationStore.getState().unloadProfile();
    view = { isRoasting: true, elapsedTime: 0, latestPoint: { bt: 150 }, events: [{ type: 'charge' }, { type: 'tp' }], roaster, recordingTime: 42 };
    writes = [];
    events = [];
    sounds = [];
    outcome = () => Promise.resolve('written');
    engine = new TriggerEngine({
      view: () => view,
      execute: (_map, id, value, mode) => {
        writes.push(mode ? { id, value, mode } : { id, value });
        return outcome();
      },
      addControlEvent: (event) => events.push(event),
      playNotification: (seconds) => sounds.push(seconds),
      setTimer: (run, ms) => setTimeout(run, ms),
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('fires once when its conditions hold, writing the action and recording it', async () => {
    load([trigger('Burner 60', [{ value: '1:00' }], [{ value: 60 }])]);
    view.elapsedTime = 59;
    await tick();
    expect(writes).toEqual([]);
    view.elapsedTime = 60;
    await tick();
    view.elapsedTime = 61;
    await tick();
    expect(writes).toEqual([{ id: 'burner', value: 60 }]);
    expect(events).toEqual([{ timestamp: 42, type: 3, value: 60, label: 'T:Burner 60' }]);
  });

  it('a replay taken back before a trigger fired lets it fire again; one that fired before the cut stays fired', async () => {
    load([trigger('early', [{ value: '0:10' }], [{ value: 10 }]), trigger('late', [{ value: '1:00' }], [{ value: 60 }])]);
    view.elapsedTime = 10;
    view.recordingTime = 10;
    await tick();
    view.elapsedTime = 60;
    view.recordingTime = 60;
    await tick();
    engine.rewind(30);
    await tick();
    expect(writes.map((write) => write.value)).toEqual([10, 60, 60]);
  });

  it('waits for TP unless it is a before-TP trigger, which stops at TP', async () => {
    view.events = [{ type: 'charge' }];
    view.elapsedTime = 90;
    load([trigger('after', [{ value: '1:00' }], [{ value: 1 }]), trigger('before', [{ condition: 'bt', operation: 'gte', value: '200' }], [{ value: 2 }], true)]);
    await tick();
    expect(writes).toEqual([]);
    view.events = [{ type: 'charge' }, { type: 'tp' }];
    view.latestPoint = { bt: 210 };
    await tick();
    expect(writes).toEqual([{ id: 'burner', value: 1 }]);
  });

  it('switch actions switch on with the command value (1 when none); notification defaults to 2 s', async () => {
    load([trigger('Alarm', [], [{ action: 'buzzer', value: 0 }, { action: 'cooling', value: 0 }, { action: 'notification', value: 0 }])]);
    await tick();
    expect(writes).toEqual([{ id: 'buzzer', value: 1 }, { id: 'cooling', value: 3 }]);
    expect(sounds).toEqual([2]);
  });

  it('a timed action really writes off after its duration, also after Stop', async () => {
    load([trigger('Buzz', [], [{ action: 'buzzer', timerEnabled: true, timerDuration: 5 }])]);
    await tick();
    view.isRoasting = false;
    await vi.advanceTimersByTimeAsync(4999);
    expect(writes).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes).toEqual([{ id: 'buzzer', value: 1 }, { id: 'buzzer', value: 0, mode: 'off' }]);
  });

  it('a timed off is dropped when another roaster has become active', async () => {
    load([trigger('Buzz', [], [{ action: 'buzzer', timerEnabled: true, timerDuration: 5 }])]);
    await tick();
    view.roaster = { ...roaster, id: 'r2' };
    await vi.advanceTimersByTimeAsync(5000);
    expect(writes).toHaveLength(1);
  });

  it('nothing fires once the recording has stopped or the engine is off', async () => {
    load([trigger('A', [], [{ value: 1 }])]);
    view.isRoasting = false;
    await tick();
    view.isRoasting = true;
    useAutomationStore.getState().setEngineActive(false);
    await tick();
    expect(writes).toEqual([]);
  });

  it('an operator-disabled trigger is skipped; an unknown command still marks the trigger fired', async () => {
    load([trigger('Off', [], [{ value: 1 }]), trigger('Unknown', [], [{ action: 'gas', value: 1 }, { value: 7 }])]);
    useAutomationStore.getState().toggleTriggerDisabled('Off');
    await tick();
    expect(writes).toEqual([{ id: 'burner', value: 7 }]);
    expect(useAutomationStore.getState().firedTriggerIds).toEqual(new Set(['Unknown']));
  });

  it('records no control event for a failed write', async () => {
    outcome = () => Promise.reject('Modbus exception');
    load([trigger('A', [], [{ value: 1 }])]);
    await tick();
    expect(events).toEqual([]);
    expect(useAutomationStore.getState().firedTriggerIds.has('A')).toBe(true);
  });

  it('a trigger whose row could not be read is not loaded', () => {
    load([{ ...trigger('Bad', [], []), readError: 'bad JSON' }, trigger('Good', [], [])]);
    expect(useAutomationStore.getState().loadedTriggers.map((loaded) => loaded.id)).toEqual(['Good']);
  });
});
