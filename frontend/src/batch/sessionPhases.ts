import type { PhaseName } from '../model/sessionRecords';

interface TimedEvent {
  type: string;
  time: number;
  bt?: number | null;
}

export interface PhaseSpan {
  phase: PhaseName;
  startTime: number;
  endTime: number;
  duration: number;
  percentage: number;
}

export function firstEvent<E extends TimedEvent>(events: readonly E[], type: string): E | undefined {
  return events.find((e) => e.type === type);
}

// Drying runs from CHARGE to dry end (else first crack, else DROP), Maillard
// from dry end to first crack, development from first crack to DROP.
export function computeSessionPhases(events: readonly TimedEvent[]): PhaseSpan[] {
  const charge = firstEvent(events, 'charge');
  const drop = firstEvent(events, 'drop');
  if (!charge || !drop) return [];
  const total = drop.time - charge.time;
  if (!(total > 0)) return [];
  const dryEnd = firstEvent(events, 'dry_end');
  const fc = firstEvent(events, 'fc_start');
  const phases: PhaseSpan[] = [];
  const span = (phase: PhaseName, start: number, end: number) =>
    phases.push({ phase, startTime: start, endTime: end, duration: end - start, percentage: ((end - start) / total) * 100 });
  const dryingEnd = dryEnd?.time ?? fc?.time ?? drop.time;
  if (dryingEnd > charge.time) span('drying', charge.time, dryingEnd);
  if (dryEnd && fc && fc.time > dryEnd.time) span('maillard', dryEnd.time, fc.time);
  if (fc && drop.time > fc.time) span('development', fc.time, drop.time);
  return phases;
}
