// What a replay queues from a file's summary, and how a seek trims what was
// already shown, kept apart from the panel so both can be checked directly.
import type { ReplayLoadResult } from '../bindings/replay';
import { CONTROL_AIR, CONTROL_DRUM, CONTROL_POWER, CONTROL_PRESSURE, type RoastEventType } from '../model/sessionRecords';

export const REPLAY_SPEEDS = [1, 2, 4, 8, 16, 32, 64, 128] as const;

export interface PendingRoastEvent {
  type: RoastEventType;
  time: number;
  bt: number;
  et: number;
}

export interface PendingControlEvent {
  timestamp: number;
  type: number;
  value: number;
  label: string;
}

const present = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v);

// "…/roast.ALOG" → "roast"
export function replayFileName(path: string): string {
  const base = path.slice(path.lastIndexOf('/') + 1);
  return base.replace(/\.alog$/i, '');
}

const CODE_OF_NAME: Record<string, number> = {
  damper: CONTROL_PRESSURE,
  drum: CONTROL_DRUM,
  air_set: CONTROL_AIR,
  power: CONTROL_POWER,
};

export function pendingControlEvents(result: ReplayLoadResult): PendingControlEvent[] {
  return (result.controlEvents ?? [])
    .filter((e) => present(e.timestamp) && present(e.value))
    .map((e) => ({
      timestamp: e.timestamp,
      type: CODE_OF_NAME[e.eventType] ?? -1,
      value: e.value,
      label: `Q${Math.round(e.value)}`,
    }));
}

export function pendingRoastEvents(result: ReplayLoadResult): PendingRoastEvent[] {
  const out: PendingRoastEvent[] = [];
  const bt = (v: number | null) => (present(v) ? v : 0);
  if (present(result.chargeBt)) out.push({ type: 'charge', time: 0, bt: result.chargeBt, et: bt(result.chargeEt) });
  if (present(result.turningPointTime)) out.push({ type: 'tp', time: result.turningPointTime, bt: bt(result.tpBt), et: 0 });
  if (present(result.dryEndTime) && result.dryEndTime > 0) {
    out.push({ type: 'dry_end', time: result.dryEndTime, bt: bt(result.dryEndBt), et: 0 });
  }
  if (present(result.firstCrackTime)) out.push({ type: 'fc_start', time: result.firstCrackTime, bt: bt(result.fcBt), et: 0 });
  if (present(result.dropTime)) out.push({ type: 'drop', time: result.dropTime, bt: bt(result.dropBt), et: 0 });
  return out;
}

// Number of leading points to keep so that the last kept one is the last
// whose time is at most `target` (points are in time order).
export function pointsUpTo(times: readonly number[], target: number): number {
  let low = 0;
  let high = times.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (times[mid] <= target) low = mid + 1;
    else high = mid;
  }
  return low;
}

interface TimedEntry {
  time: number;
}

// Splits events at a seek target: those after it go, and the automatic ones
// among them come back into the queue so they fire again on the way forward.
export function trimEventsForSeek<E extends TimedEntry & { auto: boolean }>(
  events: readonly E[],
  target: number,
): { kept: E[]; requeued: E[] } {
  const kept = events.filter((e) => e.time <= target);
  const requeued = events.filter((e) => e.time > target && e.auto);
  return { kept, requeued };
}

// Control changes recorded after the target did not happen yet on the replayed clock.
export function trimControlEventsForSeek<C extends { timestamp: number }>(events: readonly C[], target: number): C[] {
  return events.filter((e) => e.timestamp <= target);
}
