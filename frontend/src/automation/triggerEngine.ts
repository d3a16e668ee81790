// Fires the loaded profile's triggers while a recording runs: once per tick
// each trigger not yet fired is tested, and one whose conditions all hold
// runs its actions and is marked fired.

import { useAutomationStore } from '../stores/automationStore';
import { noteOwnWrite, withdrawOwnWrite } from '../stores/ownWrites';
import type { TriggerAction, TriggerRecord } from '../model/triggerRecord';
import type { CommandMap } from '../model/commandMap';
import { findCommand } from '../model/commandMap';
import type { ExecuteCommand } from './commandExecutor';
import { controlEventType } from './controlEventType';
import { describeConditions, triggerHolds, type LiveReading } from './evaluateCondition';
import type { ControlEventRecord } from './setpointScheduler';

export const TRIGGER_TICK_MS = 1000;
const DEFAULT_NOTIFICATION_S = 2;

export interface EngineRoaster {
  id: string;
  name: string;
  controlCommandMap?: CommandMap;
  switchCommandMap?: CommandMap;
  commandMap?: CommandMap;
}

export interface EngineView {
  isRoasting: boolean;
  elapsedTime: number;
  latestPoint: LiveReading | null;
  events: Array<{ type: string }>;
  roaster: EngineRoaster | null;
  recordingTime: number;
}

export interface EngineDeps {
  view(): EngineView;
  execute: ExecuteCommand;
  addControlEvent(event: ControlEventRecord): void;
  playNotification(seconds: number): void;
  setTimer(run: () => void, ms: number): void;
}

function clockText(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function commandIds(map: CommandMap | undefined): string {
  return map ? map.commands.map((command) => command.id).join(',') : 'none';
}

export class TriggerEngine {
  /** Recording time at which each trigger of this run fired. */
  private readonly firedAt = new Map<string, number>();
  private runId = -1;

  constructor(private readonly deps: EngineDeps) {}

  /**
   * The replay was taken back to recording time `time` and the control events
   * after it are gone: the triggers that fired after it may fire again as
   * playback passes them, so each still fires once in the recording.
   */
  rewind(time: number): void {
    this.followRun();
    const again = [...this.firedAt].filter(([, at]) => at > time).map(([id]) => id);
    if (again.length === 0) return;
    for (const id of again) this.firedAt.delete(id);
    useAutomationStore.getState().unmarkTriggersFired(again);
  }

  /** A new run (profile loaded, recording started) forgets the last one. */
  private followRun(): void {
    const { runId } = useAutomationStore.getState();
    if (runId === this.runId) return;
    this.firedAt.clear();
    this.runId = runId;
  }

  tick(): void {
    this.followRun();
    const automation = useAutomationStore.getState();
    if (!automation.isTriggerEngineActive || automation.loadedTriggers.length === 0) return;
    const view = this.deps.view();
    if (!view.isRoasting) return;
    const context = { elapsedTime: view.elapsedTime, point: view.latestPoint, events: view.events };
    const clock = clockText(view.elapsedTime);
    const tpMarked = view.events.some((event) => event.type === 'tp');
    for (const trigger of automation.loadedTriggers) {
      const state = useAutomationStore.getState();
      if (state.firedTriggerIds.has(trigger.id) || state.disabledTriggerIds.has(trigger.id)) continue;
      if (trigger.beforeTP === tpMarked) continue;
      if (!triggerHolds(trigger, context)) continue;
      console.info(
        `[TriggerEngine] [${clock}] FIRED "${trigger.name}" | ${describeConditions(trigger, context)} | beforeTP=${trigger.beforeTP}`,
      );
      for (const action of trigger.actions) this.runAction(trigger, action, view, clock);
      this.firedAt.set(trigger.id, view.recordingTime);
      state.markTriggerFired(trigger.id);
    }
  }

  private runAction(trigger: TriggerRecord, action: TriggerAction, view: EngineView, clock: string): void {
    if (action.action === 'notification') {
      const seconds = action.value > 0 ? action.value : DEFAULT_NOTIFICATION_S;
      this.deps.playNotification(seconds);
      console.info(`[TriggerEngine] [${clock}] → notification ${seconds}s`);
      return;
    }
    const roaster = view.roaster;
    const map = [roaster?.controlCommandMap, roaster?.switchCommandMap, roaster?.commandMap].find((candidate) =>
      findCommand(candidate, action.action),
    );
    if (!roaster || !map) {
      if (roaster)
        console.warn(
          `[TriggerEngine] [${clock}] Command "${action.action}" not found in roaster "${roaster.name}" (control: ${commandIds(roaster.controlCommandMap)}, switch: ${commandIds(roaster.switchCommandMap)}, legacy: ${commandIds(roaster.commandMap)})`,
        );
      return;
    }
    const command = findCommand(map, action.action)!;
    // A switch is switched on with its own value, as the switch widgets do.
    const isSwitch = map === roaster.switchCommandMap || command.category === 'button';
    const value = isSwitch ? (typeof command.value === 'number' ? command.value : 1) : action.value;
    // The write is recorded as a control event below; its echo in the live data is not a second one.
    const note = noteOwnWrite(controlEventType(action.action), value);
    const record = () => {
      if (!this.deps.view().isRoasting) return;
      this.deps.addControlEvent({
        timestamp: this.deps.view().recordingTime,
        type: controlEventType(action.action),
        value,
        label: `T:${trigger.name}`,
      });
    };
    this.deps.execute(map, action.action, value).then(
      (outcome) => {
        // Recorded once the write happened (or, in a replay, would have), or
        // once its echo showed the controller took the value, whatever the answer.
        if (outcome === 'written' || withdrawOwnWrite(note) || outcome === 'blocked') record();
      },
      (error) => {
        if (withdrawOwnWrite(note)) record();
        console.warn(`[TriggerEngine] Action ${action.action} failed:`, failureText(error));
      },
    );
    console.info(`[TriggerEngine] [${clock}] → ${action.action}=${value}`);
    if (action.timerEnabled === true && typeof action.timerDuration === 'number' && action.timerDuration > 0) {
      const roasterId = roaster.id;
      this.deps.setTimer(() => {
        // A safety "off": it runs after Stop too, but only on the roaster it was meant for.
        const current = this.deps.view().roaster;
        if (current?.id !== roasterId) {
          console.warn(`[TriggerEngine] Timed off of ${action.action} dropped: roaster ${roasterId} is no longer active`);
          return;
        }
        const currentMap = [current.controlCommandMap, current.switchCommandMap, current.commandMap].find((candidate) =>
          findCommand(candidate, action.action),
        );
        if (!currentMap) return;
        this.deps.execute(currentMap, action.action, 0, 'off').catch((error) =>
          console.warn(`[TriggerEngine] Timed off of ${action.action} failed:`, failureText(error)),
        );
      }, action.timerDuration * 1000);
    }
  }
}
