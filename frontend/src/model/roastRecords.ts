// Records of the live path: what the screen keeps of what the back end sends.

import type { RoastingDataPoint } from '../bindings/events';

/** A cleaned point on the recording's time base (seconds; negative during a start countdown). */
export type RecordedPoint = RoastingDataPoint;

export interface RoastingControlEvent {
  timestamp: number;
  type: number;
  value: number;
  label: string;
}

export const EVENT_TYPES = [
  'charge',
  'tp',
  'dry_end',
  'fc_start',
  'fc_end',
  'sc_start',
  'sc_end',
  'drop',
  'cooling_end',
] as const;
export type RoastEventType = (typeof EVENT_TYPES)[number];

/** A temperature that was not read at the event (no probe, a dropout) is left out. */
export interface RoastEvent {
  id: string;
  type: RoastEventType;
  time: number;
  bt?: number;
  et?: number;
  auto: boolean;
}

/** A reading counts only when it is a finite number: null, NaN and ±∞ are missing samples. */
export function isReading(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/**
 * Temperatures of an event marked by hand at the latest point: a probe that
 * read nothing stays missing; with no point at all both are 0.
 */
export function markedTemperatures(latest: RecordedPoint | null): Pick<RoastEvent, 'bt' | 'et'> {
  if (!latest) return { bt: 0, et: 0 };
  return { ...(isReading(latest.bt) && { bt: latest.bt }), ...(isReading(latest.et) && { et: latest.et }) };
}
