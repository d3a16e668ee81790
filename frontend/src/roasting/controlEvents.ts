// Control events derived from the controller's own setpoint registers: a
// change of half a unit or more between two points is an operator action.

import type { RoastingDataPoint } from '../bindings/events';
import { isReading, type RoastingControlEvent } from '../model/roastRecords';

export interface ControlValues {
  power: number | null;
  airSet: number | null;
  damper: number | null;
  drum: number | null;
}

// In comparison order, with the raw-block key and the stored type code.
const CONTROL_KEYS: Array<{ name: keyof ControlValues; key: string; type: number }> = [
  { name: 'damper', key: 'damper_set', type: 0 },
  { name: 'drum', key: 'drum', type: 1 },
  { name: 'airSet', key: 'air_set', type: 2 },
  { name: 'power', key: 'burner_set', type: 3 },
];

const CHANGE_THRESHOLD = 0.5;

export function emptyControlValues(): ControlValues {
  return { power: null, airSet: null, damper: null, drum: null };
}

/** The value under a raw-block key in the first block that holds it; null when none does. */
export function parsedValue(point: RoastingDataPoint, key: string): number | null {
  for (const block of point.dbBlocks ?? []) {
    if (block.parsed && key in block.parsed) {
      const value = block.parsed[key];
      return isReading(value) ? value : null;
    }
  }
  return null;
}

export function readControlValues(point: RoastingDataPoint): ControlValues {
  const values = emptyControlValues();
  for (const { name, key } of CONTROL_KEYS) values[name] = parsedValue(point, key);
  return values;
}

/**
 * Events for the values that moved since the previous point; a missing value
 * starts a new baseline. `isOwnWrite` tells a move that a write of ours made
 * (its writer records it, under the same type code) from one made at the roaster;
 * `shownUnmoved` hears of every value that is there without a move to it.
 */
export function deriveControlEvents(
  current: ControlValues,
  previous: ControlValues,
  timestamp: number,
  isOwnWrite: (type: number, value: number) => boolean = () => false,
  shownUnmoved: (type: number, value: number) => void = () => {},
): RoastingControlEvent[] {
  const events: RoastingControlEvent[] = [];
  for (const { name, type } of CONTROL_KEYS) {
    const now = current[name];
    const before = previous[name];
    if (now === null) continue;
    if (before === null || Math.abs(now - before) < CHANGE_THRESHOLD) shownUnmoved(type, now);
    else if (!isOwnWrite(type, now)) events.push({ timestamp, type, value: now, label: `Q${Math.round(now)}` });
  }
  return events;
}
