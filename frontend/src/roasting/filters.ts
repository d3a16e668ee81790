// Cleaning of live points: temperature smoothing and spike rejection, and
// range and spike checks of the four auxiliary channels. A missing reading
// (null or not finite) is never treated as a value: it passes through as
// missing and leaves the windows and the previous values alone.

import type { RoastingDataPoint } from '../bindings/events';
import { isReading } from '../model/roastRecords';

export const EXTRA_CHANNELS = ['power', 'airflow', 'drumSpeed', 'pressure'] as const;
export type ExtraChannel = (typeof EXTRA_CHANNELS)[number];

export interface ChannelRange {
  min: number;
  max: number;
}
export type ChannelRanges = Partial<Record<ExtraChannel, ChannelRange>>;

export const DEFAULT_CHANNEL_RANGES: Record<ExtraChannel, ChannelRange> = {
  power: { min: 0, max: 100 },
  airflow: { min: 0, max: 100 },
  drumSpeed: { min: 0, max: 500 },
  pressure: { min: -100, max: 2000 },
};

export const CHANNEL_SPIKE_THRESHOLD: Record<ExtraChannel, number> = {
  power: 30,
  airflow: 50,
  drumSpeed: 20,
  pressure: 200,
};

export const SPIKE_BUFFER_SIZE = 6;
export const BASE_SPIKE_THRESHOLD = 10;
const EXTRA_WINDOW = 4;
// A raw 0 after readings above this is a sensor dropout, kept out of the window.
const DROPOUT_FLOOR = 50;

export interface FilterState {
  prevBt: number;
  prevEt: number;
  recentBt: number[];
  recentEt: number[];
  prevExtra: Partial<Record<ExtraChannel, number>>;
  recentExtra: Record<ExtraChannel, number[]>;
}

export function createFilterState(): FilterState {
  return {
    prevBt: 0,
    prevEt: 0,
    recentBt: [],
    recentEt: [],
    prevExtra: {},
    recentExtra: { power: [], airflow: [], drumSpeed: [], pressure: [] },
  };
}

export interface TemperatureFilterOptions {
  duplicateInterpolation?: number;
  spikeFilterLevel?: number;
  spikeBufferSize?: number;
  baseSpikeThreshold?: number;
}

function mean(values: number[]): number {
  let sum = 0;
  for (const v of values) sum += v;
  return sum / values.length;
}

function pushBounded(window: number[], value: number, size: number): void {
  window.push(value);
  if (window.length > size) window.shift();
}

export function filterTemperatures(
  reading: { bt: number | null | undefined; et: number | null | undefined },
  state: FilterState,
  options: TemperatureFilterOptions = {},
): { bt: number | null; et: number | null } {
  const interpolation = options.duplicateInterpolation ?? 0;
  const threshold = (options.baseSpikeThreshold ?? BASE_SPIKE_THRESHOLD) + (options.spikeFilterLevel ?? 0);
  const size = options.spikeBufferSize ?? SPIKE_BUFFER_SIZE;
  const rawBt = isReading(reading.bt) ? reading.bt : null;
  const rawEt = isReading(reading.et) ? reading.et : null;
  // The back end sends 0 for a temperature it has not got. Before any real
  // reading since the state was fresh (start, lost connection) such a 0 is
  // missing; after readings above the dropout floor it holds the previous
  // value. Either way it stays out of the window.
  const noReading = (raw: number | null, previous: number) => raw === 0 && (previous === 0 || previous > DROPOUT_FLOOR);
  const btDropout = noReading(rawBt, state.prevBt);
  const etDropout = noReading(rawEt, state.prevEt);

  // Each raw reading is checked against its own raw window before any
  // smoothing: checking the smoothed value, which trails a fast fall, would
  // hold the curve at the same value reading after reading. A reading that
  // passed is blended only with a previous value of its own channel, never
  // with the 0 of a fresh state. Both windows are checked once the BT window
  // holds two readings.
  const spikeCheck = state.recentBt.length >= 2;
  const weight = Math.max(0.1, 1 / (1 + interpolation * 10));
  const clean = (value: number | null, dropout: boolean, window: number[], previous: number): number | null => {
    if (dropout) return previous === 0 ? null : previous;
    if (value === null) return null;
    if (spikeCheck && window.length > 0 && Math.abs(value - mean(window)) > threshold) return previous;
    if (interpolation <= 0 || previous === 0) return value;
    return weight * value + (1 - weight) * previous;
  };
  const bt = clean(rawBt, btDropout, state.recentBt, state.prevBt);
  const et = clean(rawEt, etDropout, state.recentEt, state.prevEt);

  if (rawBt !== null && !btDropout) pushBounded(state.recentBt, rawBt, size);
  if (rawEt !== null && !etDropout) pushBounded(state.recentEt, rawEt, size);

  if (bt !== null) state.prevBt = bt;
  if (et !== null) state.prevEt = et;
  return { bt, et };
}

/**
 * Range-checks the four auxiliary channels (a rejected or missing channel
 * becomes absent) and, given a state, holds a spike at the last accepted value.
 */
export function filterExtraChannels<P extends RoastingDataPoint>(
  point: P,
  ranges?: ChannelRanges | null,
  state?: FilterState | null,
): P {
  const out: P = { ...point };
  for (const channel of EXTRA_CHANNELS) {
    const range = ranges?.[channel] ?? DEFAULT_CHANNEL_RANGES[channel];
    const value = point[channel];
    if (!isReading(value) || value === -1 || value < range.min || value > range.max) {
      delete out[channel];
      continue;
    }
    if (!state) continue;
    const window = state.recentExtra[channel];
    const spike = window.length >= 2 && Math.abs(value - mean(window)) > CHANNEL_SPIKE_THRESHOLD[channel];
    pushBounded(window, value, EXTRA_WINDOW);
    if (spike) {
      const held = state.prevExtra[channel];
      if (held === undefined) delete out[channel];
      else out[channel] = held;
    } else {
      state.prevExtra[channel] = value;
    }
  }
  return out;
}
