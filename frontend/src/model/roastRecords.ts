// Records of the live path: what the back end sends and what the screen keeps.

/** One raw controller block behind a point. */
export interface ReadDbResult {
  dbNumber: number;
  rawHex: string;
  byteCount: number;
  parsed: Record<string, number | null>;
}

/** The payload of "roasting:data". Temperatures may be null when the reading was not a finite number. */
export interface RoastingDataPoint {
  sessionId: string;
  timestamp: number;
  bt: number | null;
  et: number | null;
  ror: number | null;
  airRor?: number | null;
  power?: number | null;
  airflow?: number | null;
  drumSpeed?: number | null;
  pressure?: number | null;
  dbBlocks?: ReadDbResult[];
}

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

export interface RoastEvent {
  id: string;
  type: RoastEventType;
  time: number;
  bt: number;
  et: number;
  auto: boolean;
}

/** A reading counts only when it is a finite number: null, NaN and ±∞ are missing samples. */
export function isReading(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}
