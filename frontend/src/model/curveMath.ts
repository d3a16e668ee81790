// Numeric helpers of the roast chart: smoothing, rate of rise, lookups on
// overlay curves. Every list may hold null for a missing sample; a missing
// sample is skipped, never read as 0.

import { isReading, type RecordedPoint } from './roastRecords';

export type Series = Array<number | null>;

export function smoothTriangular(values: Series, radius: number, causal: boolean): Series {
  const r = Math.round(radius);
  if (r <= 0 || values.length === 0) return values;
  const out: Series = new Array(values.length);
  for (let i = 0; i < values.length; i++) out[i] = smoothedAt(values, i, r, causal);
  return out;
}

/** The triangular mean at i; null where the sample itself is missing, so gaps stay gaps. */
export function smoothedAt(values: Series, i: number, r: number, causal: boolean): number | null {
  if (!isReading(values[i])) return null;
  const last = causal ? i : Math.min(values.length - 1, i + r);
  let sum = 0;
  let weights = 0;
  for (let j = Math.max(0, i - r); j <= last; j++) {
    const v = values[j];
    if (!isReading(v)) continue;
    const w = r + 1 - Math.abs(j - i);
    sum += v * w;
    weights += w;
  }
  return sum / weights;
}

/** The sampling interval a rate of rise assumes: the hint, else the median early step, else 1 s. */
export function samplingInterval(times: ArrayLike<number>, hint?: number | null): number {
  if (hint !== undefined && hint !== null && hint > 0) return hint;
  const n = Math.min(times.length, 20);
  const diffs: number[] = [];
  for (let i = 1; i < n; i++) {
    const d = times[i] - times[i - 1];
    if (d > 0) diffs.push(d);
  }
  if (diffs.length === 0) return 1;
  diffs.sort((a, b) => a - b);
  return diffs[Math.floor(diffs.length / 2)];
}

export function rorLag(period: number, interval: number): number {
  return Math.max(1, Math.round(period / interval));
}

export function clamp(value: number, min: number, max: number): number {
  return value < min ? min : value > max ? max : value;
}

export interface RorOptions {
  period?: number;
  min?: number;
  max?: number;
  causal?: boolean;
  radius?: number;
  intervalHint?: number | null;
}

/** Raw rate at i over the lag, in degrees per minute; null when undefined. */
export function rawRateAt(times: ArrayLike<number>, values: Series, i: number, lag: number): number | null {
  if (i < lag) return null;
  const a = values[i - lag];
  const b = values[i];
  if (!isReading(a) || !isReading(b)) return null;
  const span = times[i] - times[i - lag];
  return span > 0 ? ((b - a) / span) * 60 : null;
}

export function computeRor(times: ArrayLike<number>, values: Series, options: RorOptions = {}): Series {
  const { period = 20, min = -30, max = 40, causal = false, radius = 3, intervalHint = null } = options;
  const n = times.length;
  if (n < 2) return new Array(n).fill(null);
  const lag = rorLag(period, samplingInterval(times, intervalHint));
  const raw: Series = new Array(n).fill(null);
  let first: number | null = null;
  for (let i = lag; i < n; i++) {
    raw[i] = rawRateAt(times, values, i, lag);
    if (first === null && raw[i] !== null) first = raw[i];
  }
  // The curve starts flat at the first computed rate.
  if (first !== null) for (let i = 0; i < Math.min(lag, n); i++) if (raw[i] === null) raw[i] = first;
  const s = Math.round(radius);
  const out: Series = new Array(n);
  for (let i = 0; i < n; i++) out[i] = smoothedRateAt(raw, i, s, causal, min, max);
  return out;
}

/** Triangular mean of the present raw rates around i, clamped. Unlike temperatures a missing raw rate at i is bridged. */
export function smoothedRateAt(raw: Series, i: number, s: number, causal: boolean, min: number, max: number): number | null {
  const last = causal ? i : Math.min(raw.length - 1, i + s);
  let sum = 0;
  let weights = 0;
  for (let j = Math.max(0, i - s); j <= last; j++) {
    const v = raw[j];
    if (v === null) continue;
    const w = s + 1 - Math.abs(j - i);
    sum += v * w;
    weights += w;
  }
  return weights > 0 ? clamp(sum / weights, min, max) : null;
}

/** Linear interpolation at each target; null outside the curve's time range. xs ascending. */
export function interpolateAt(xs: ArrayLike<number>, ys: Series, targets: ArrayLike<number>): Series {
  const out: Series = new Array(targets.length);
  for (let k = 0; k < targets.length; k++) out[k] = interpolateOne(xs, ys, targets[k]);
  return out;
}

export function interpolateOne(xs: ArrayLike<number>, ys: Series, t: number): number | null {
  const n = xs.length;
  if (n === 0 || t < xs[0] || t > xs[n - 1]) return null;
  const hi = lowerBound(xs, t);
  if (xs[hi] === t) return ys[hi] ?? null;
  const a = ys[hi - 1];
  const b = ys[hi];
  if (!isReading(a) || !isReading(b)) return null;
  const f = (t - xs[hi - 1]) / (xs[hi] - xs[hi - 1]);
  return a + (b - a) * f;
}

/** First index whose value is at or above t (xs ascending). */
export function lowerBound(xs: ArrayLike<number>, t: number): number {
  let lo = 0;
  let hi = xs.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (xs[mid] < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export interface StepEvent {
  timestamp: number;
  value: number;
}

/** For each target the value of the last event at or before it; null before the first. */
export function stepValuesAt(events: StepEvent[], targets: ArrayLike<number>): Series {
  const sorted = [...events].sort((a, b) => a.timestamp - b.timestamp);
  const out: Series = new Array(targets.length);
  for (let k = 0; k < targets.length; k++) {
    const t = targets[k];
    let lo = 0;
    let hi = sorted.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (sorted[mid].timestamp <= t) lo = mid + 1;
      else hi = mid;
    }
    out[k] = lo === 0 ? null : sorted[lo - 1].value;
  }
  return out;
}

export function hideBefore(times: ArrayLike<number>, values: Series, start: number | null | undefined): Series {
  if (start === null || start === undefined) return values;
  return values.map((v, i) => (times[i] < start ? null : v));
}

export const TURNING_POINT_LIMIT_S = 180;

/** Among points up to the limit, the first with the lowest bean temperature. */
export function estimateTurningPoint<P extends Pick<RecordedPoint, 'timestamp' | 'bt'>>(
  points: P[],
  limit = TURNING_POINT_LIMIT_S,
): P | null {
  let best: P | null = null;
  for (const p of points) {
    if (p.timestamp > limit) continue;
    if (!isReading(p.bt)) continue;
    if (best === null || p.bt < (best.bt as number)) best = p;
  }
  return best;
}

/** "20s", "20" → 20; any other text counts as 20 s. */
export function parseRorPeriod(text: string | null | undefined): number {
  const match = /^(\d+)s?$/.exec(text ?? '');
  return match ? Number(match[1]) : 20;
}
