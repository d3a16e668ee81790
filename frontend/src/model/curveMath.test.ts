import { describe, expect, it } from 'vitest';
import {
  computeRor,
  estimateTurningPoint,
  hideBefore,
  interpolateAt,
  parseRorPeriod,
  rorLag,
  samplingInterval,
  smoothTriangular,
  stepValuesAt,
} from './curveMath';
import { softwareRor } from '../roasting/softwareRor';

const seconds = (n: number, step = 1, from = 0) => Array.from({ length: n }, (_, i) => from + i * step);

describe('smoothTriangular', () => {
  it.each([
    ['radius 0 leaves the list alone', [1, 5, 9], 0, true, [1, 5, 9]],
    ['radius rounds to the nearest whole number', [0, 3], 0.4, false, [0, 3]],
    ['causal weights 2,1 at radius 1', [0, 3], 1, true, [0, (3 * 2 + 0 * 1) / 3]],
    ['centred weights 1,2,1', [0, 4, 8], 1, false, [(0 * 2 + 4) / 3, 4, (4 + 8 * 2) / 3]],
    ['a missing sample stays a gap and does not pull its neighbours down', [100, null, 100], 1, false, [100, null, 100]],
  ])('%s', (_name, values, radius, causal, expected) => {
    const out = smoothTriangular(values as Array<number | null>, radius as number, causal as boolean);
    out.forEach((v, i) => (expected[i] === null ? expect(v).toBeNull() : expect(v).toBeCloseTo(expected[i] as number, 9)));
  });
});

describe('computeRor', () => {
  it.each([
    ['"20s" at 2 s steps → lag 10', '20s', 2, 10],
    ['"0s" → lag 1', '0s', 1, 1],
    ['"abc" counts as 20 s', 'abc', 1, 20],
  ])('%s', (_name, text, step, lag) => {
    expect(rorLag(parseRorPeriod(text), samplingInterval(seconds(30, step)))).toBe(lag);
  });

  it('takes the median of the positive early steps, and the hint when above 0', () => {
    expect(samplingInterval([0, 1, 1, 3, 6, 7])).toBe(2); // diffs 1,2,3,1 → sorted 1,1,2,3 → index 2
    expect(samplingInterval([0, 1, 2], 5)).toBe(5);
    expect(samplingInterval([4])).toBe(1);
  });

  it('gives 30/min for 10 degrees over 20 s and starts flat', () => {
    const times = seconds(30);
    const values = times.map((t) => 100 + t * 0.5);
    const ror = computeRor(times, values, { radius: 0 });
    expect(ror.every((r) => r !== null && Math.abs(r - 30) < 1e-9)).toBe(true);
  });

  it.each([
    ['clamps 55 to 40', 55 / 60, 40],
    ['clamps -45 to -30', -45 / 60, -30],
  ])('%s', (_name, slope, expected) => {
    const times = seconds(40);
    const ror = computeRor(times, times.map((t) => 200 + slope * t), { radius: 0 });
    expect(ror[39]).toBe(expected);
  });

  it('is null everywhere with fewer than 2 times', () => {
    expect(computeRor([0], [100])).toEqual([null]);
  });

  it('bridges a missing temperature instead of reading it as 0', () => {
    const times = seconds(40);
    const values: Array<number | null> = times.map((t) => 100 + t * 0.5);
    values[30] = null;
    const ror = computeRor(times, values, { radius: 3, causal: true });
    expect(ror[30]).toBeCloseTo(30, 9);
    expect(Math.min(...(ror as number[]))).toBeCloseTo(30, 9);
  });
});

describe('lookups', () => {
  it('interpolates inside the range, null outside', () => {
    expect(interpolateAt([0, 10, 20], [100, 200, 100], [-1, 0, 5, 10, 15, 21])).toEqual([null, 100, 150, 200, 150, null]);
  });

  it('steps hold the last value at or before the target', () => {
    const events = [{ timestamp: 10, value: 50 }, { timestamp: 0, value: 20 }];
    expect(stepValuesAt(events, [-1, 0, 9, 10, 100])).toEqual([null, 20, 20, 50, 50]);
  });

  it('hides values before the start only when one is given', () => {
    expect(hideBefore([0, 1, 2], [5, 6, 7], 1)).toEqual([null, 6, 7]);
    expect(hideBefore([0, 1, 2], [5, 6, 7], null)).toEqual([5, 6, 7]);
  });

  it('estimates the turning point as the first lowest bean temperature within 180 s', () => {
    const pts = [
      { timestamp: 20, bt: 200 },
      { timestamp: 75, bt: 90 },
      { timestamp: 80, bt: 90 },
      { timestamp: 81, bt: null },
      { timestamp: 200, bt: 10 },
    ];
    expect(estimateTurningPoint(pts)?.timestamp).toBe(75);
    expect(estimateTurningPoint([{ timestamp: 200, bt: 1 }])).toBeNull();
  });
});

describe('softwareRor', () => {
  const points = (n: number, slope: number) =>
    seconds(n).map((t) => ({ sessionId: 'live', timestamp: t, bt: 100 + slope * t, et: 200, ror: 0 }));

  it('gives 28.5 for 0.5°/s over 20 s with window 3 (the end means are one-sided)', () => {
    expect(softwareRor(points(60, 0.5), 20, 'bt', 3)).toBeCloseTo(28.5, 9);
  });

  it.each([
    ['one point', 1, 20, 3],
    ['period 0', 60, 0, 3],
    ['window 0', 60, 20, 0],
    ['too short for half the period', 5, 20, 3],
  ])('is none with %s', (_name, n, period, window) => {
    expect(softwareRor(points(n, 0.5), period, 'bt', window)).toBeNull();
  });
});
