// The gauges' own rate of rise: the mean of the last few rates over the
// period, each from window-averaged values at both ends. Reads only the tail
// of the roast, so it costs the same at any length.

import { isReading, type RecordedPoint } from '../model/roastRecords';

type Key = 'bt' | 'et';

function nearestIndex(points: RecordedPoint[], target: number, end: number): number {
  let lo = 0;
  let hi = end;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (points[mid].timestamp < target) lo = mid + 1;
    else hi = mid;
  }
  if (lo > end) return end;
  if (lo === 0) return 0;
  // On equal distance the earlier index.
  return target - points[lo - 1].timestamp <= points[lo].timestamp - target ? lo - 1 : lo;
}

function windowMean(points: RecordedPoint[], k: number, window: number, key: Key): number | null {
  if (window <= 0) return isReading(points[k][key]) ? (points[k][key] as number) : null;
  let sum = 0;
  let count = 0;
  const last = points.length - 1;
  for (let j = Math.max(0, k - window); j <= Math.min(last, k + window); j++) {
    const v = points[j][key];
    if (isReading(v)) {
      sum += v;
      count++;
    }
  }
  return count > 0 ? sum / count : null;
}

function rateAt(points: RecordedPoint[], i: number, period: number, key: Key, window: number): number | null {
  const target = points[i].timestamp - period;
  if (points[0].timestamp > target) return null;
  const j = nearestIndex(points, target, i);
  const span = points[i].timestamp - points[j].timestamp;
  if (span < period * 0.5) return null;
  const a = windowMean(points, j, window, key);
  const b = windowMean(points, i, window, key);
  return a === null || b === null ? null : ((b - a) / span) * 60;
}

export function softwareRor(points: RecordedPoint[], period: number, key: Key, window = 3): number | null {
  if (points.length < 2 || period <= 0) return null;
  const last = points.length - 1;
  let sum = 0;
  let count = 0;
  for (let c = 0; c < window; c++) {
    const i = last - c;
    if (i < 1) break;
    const rate = rateAt(points, i, period, key, window);
    if (rate !== null) {
      sum += rate;
      count++;
    }
  }
  return count > 0 ? sum / count : null;
}
