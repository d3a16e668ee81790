// Follows the loaded profile's setpoint curves while a recording runs: every
// tick it may evaluate the curves at the roast clock and write the values
// that changed. A value counts as sent only once the controller took it;
// until then it is retried, at most once a second, until a newer value of
// the curve replaces it.

import { useAutomationStore } from '../stores/automationStore';
import { noteOwnWrite, withdrawOwnWrite, type OwnWriteNote } from '../stores/ownWrites';
import type { CommandMap } from '../model/commandMap';
import type { ExecuteCommand } from './commandExecutor';
import { CommandGuardError } from './commandWrites';
import { controlEventType } from './controlEventType';
import { interpolateSetpoint, roundSetpoint } from '../model/interpolateSetpoint';

export const SCHEDULER_TICK_MS = 1000;
const EVALUATION_PERIOD_S = 5;
const RETRY_PERIOD_MS = 1000;

/** What the scheduler reads of the recording and the connection at each tick. */
export interface SchedulerView {
  isRoasting: boolean;
  /** Roast clock in whole seconds. */
  elapsedTime: number;
  /** CHARGE is marked: before it the curves hold at their start. */
  charged: boolean;
  controlMap: CommandMap | undefined;
  /** Recording time of the latest recorded point, 0 before the first. */
  recordingTime: number;
}

export interface ControlEventRecord {
  timestamp: number;
  type: number;
  value: number;
  label: string;
}

export interface SchedulerDeps {
  view(): SchedulerView;
  execute: ExecuteCommand;
  addControlEvent(event: ControlEventRecord): void;
  /** Called once per category per outage: the operator should know the roaster is not following. */
  notifyWriteFailed(category: string, message: string): void;
  now(): number;
}

interface CategoryWrite {
  rounded: number;
  value: number;
  delivered: boolean;
  inFlight: boolean;
  lastAttemptMs: number;
  warned: boolean;
  /** The value is in the recording: a retry that lands is not recorded again. */
  recorded: boolean;
  /** The latest attempt's note of its echo. */
  note: OwnWriteNote;
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

interface RecordedSetpoint {
  timestamp: number;
  category: string;
  rounded: number;
}

export class SetpointScheduler {
  private readonly writes = new Map<string, CategoryWrite>();
  /** The control events this run has recorded, in order. */
  private recorded: RecordedSetpoint[] = [];
  private runId = -1;
  /** Raised with the run and at a cut: results of writes sent before it are not recorded. */
  private generation = 0;

  constructor(private readonly deps: SchedulerDeps) {}

  tick(): void {
    this.followRun();
    const automation = useAutomationStore.getState();
    if (!automation.isSetpointSchedulerActive || !automation.loadedSetpoints) return;
    const view = this.deps.view();
    if (!view.isRoasting || !view.controlMap) return;
    const map = view.controlMap;
    const elapsed = view.elapsedTime;
    const last = automation.lastSetpointSendTime;
    const sentThisTick = new Set<string>();
    // The clock moving back (CHARGE re-bases it, a seek) starts the curves over at once.
    if (elapsed < last || elapsed - last >= EVALUATION_PERIOD_S) {
      const t = view.charged ? elapsed : -Infinity;
      for (const [category, points] of Object.entries(automation.loadedSetpoints)) {
        const value = interpolateSetpoint(points, t);
        if (value === undefined) continue;
        const rounded = roundSetpoint(value);
        const current = this.writes.get(category);
        if (current ? current.rounded === rounded : automation.lastSentValues[category] === rounded) continue;
        const write: CategoryWrite = { rounded, value, delivered: false, inFlight: false, lastAttemptMs: -Infinity, warned: current?.warned ?? false, recorded: false, note: null };
        this.writes.set(category, write);
        console.info(`[SetpointScheduler] ${category}=${rounded} @${elapsed}s`);
        this.send(map, category, write);
        sentThisTick.add(category);
      }
      automation.setLastSendTime(elapsed);
    }
    const now = this.deps.now();
    for (const [category, write] of this.writes) {
      if (write.delivered || write.inFlight || sentThisTick.has(category) || now - write.lastAttemptMs < RETRY_PERIOD_MS) continue;
      this.send(map, category, write);
    }
  }

  /**
   * The replay was taken back to recording time `time` and the control events
   * after it are gone: the scheduler stands where it stood then, each curve's
   * last value the one it had recorded by then, and follows the curves again
   * from the replayed clock.
   */
  rewind(time: number): void {
    this.followRun();
    this.generation += 1;
    this.recorded = this.recorded.filter((entry) => entry.timestamp <= time);
    const sent: Record<string, number> = {};
    for (const entry of this.recorded) sent[entry.category] = entry.rounded;
    this.writes.clear();
    for (const [category, rounded] of Object.entries(sent))
      this.writes.set(category, { rounded, value: rounded, delivered: true, inFlight: false, lastAttemptMs: -Infinity, warned: false, recorded: true, note: null });
    useAutomationStore.getState().setLastSentValues(sent);
  }

  /** A new run (profile loaded, recording started) forgets the last one. */
  private followRun(): void {
    const { runId } = useAutomationStore.getState();
    if (runId === this.runId) return;
    this.writes.clear();
    this.recorded = [];
    this.runId = runId;
    this.generation += 1;
  }

  /** After a reconnect the controller may have lost what it was sent: send the current values again. */
  resendAfterReconnect(): void {
    for (const write of this.writes.values()) {
      write.delivered = false;
      write.recorded = false;
      write.lastAttemptMs = -Infinity;
    }
  }

  private send(map: CommandMap, category: string, write: CategoryWrite): void {
    const generation = this.generation;
    write.inFlight = true;
    write.lastAttemptMs = this.deps.now();
    // The write is recorded as a control event below; its echo in the live data is not a second one.
    // A retry replaces the note of the attempt before it.
    const note = this.deps.view().isRoasting ? noteOwnWrite(controlEventType(category), write.value, write.note) : null;
    write.note = note;
    this.deps.execute(map, category, write.value).then(
      (outcome) => {
        write.inFlight = false;
        // An echo already seen shows the controller took the value, whatever the answer.
        const reached = outcome === 'written' || withdrawOwnWrite(note);
        if (generation !== this.generation) return;
        write.delivered = true;
        // A newer write to the same command took this one's place: the newest value wins.
        if (outcome === 'superseded') return;
        write.warned = false;
        useAutomationStore.getState().setLastSentValue(category, write.rounded);
        // A replay records the curve as if it had been written; a command the map lacks wrote nothing.
        if (reached || outcome === 'blocked') this.record(category, write);
      },
      (error) => {
        write.inFlight = false;
        const reached = withdrawOwnWrite(note);
        if (generation !== this.generation) return;
        if (reached) this.record(category, write);
        const message = failureText(error);
        console.warn(`[SetpointScheduler] ${category} send failed:`, message);
        // A refused value stays refused: retrying would only repeat the refusal.
        if (error instanceof CommandGuardError) write.delivered = true;
        if (!write.warned) {
          write.warned = true;
          this.deps.notifyWriteFailed(category, message);
        }
      },
    );
  }

  /** Records the write's value as a control event, once per value (a reconnect's resend is a new write). */
  private record(category: string, write: CategoryWrite): void {
    if (write.recorded || !this.deps.view().isRoasting) return;
    write.recorded = true;
    const timestamp = this.deps.view().recordingTime;
    this.recorded.push({ timestamp, category, rounded: write.rounded });
    this.deps.addControlEvent({
      timestamp,
      type: controlEventType(category),
      value: write.rounded,
      label: `${category.charAt(0).toUpperCase()}${Math.round(write.value)}`,
    });
  }
}
