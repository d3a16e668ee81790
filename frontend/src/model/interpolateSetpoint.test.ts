import { describe, expect, it } from 'vitest';
import { interpolateSetpoint, roundSetpoint, sanitizeSetpoints } from './interpolateSetpoint';

describe('interpolateSetpoint', () => {
  const ramp = [
    { time: 30, value: 50 },
    { time: 90, value: 80 },
  ];
  it.each([
    ['between two points', ramp, 60, 65],
    ['before the first point holds it', ramp, 10, 50],
    ['on a point', ramp, 30, 50],
    ['after the last point holds it', ramp, 120, 80],
    ['single point at any time', [{ time: 100, value: 70 }], 0, 70],
    ['single point after it', [{ time: 100, value: 70 }], 500, 70],
    ['before CHARGE (minus infinity)', ramp, -Infinity, 50],
    ['falling stretch', [{ time: 0, value: 100 }, { time: 100, value: 0 }], 25, 75],
  ])('%s', (_name, points, t, expected) => {
    expect(interpolateSetpoint(points, t)).toBeCloseTo(expected, 9);
  });
  it('an empty curve has no value', () => {
    expect(interpolateSetpoint([], 10)).toBeUndefined();
  });
});

describe('roundSetpoint', () => {
  it.each([
    [64.96, 65],
    [65.04, 65],
    [65.05, 65.1],
    [12.34, 12.3],
  ])('%f → %f', (value, expected) => {
    expect(roundSetpoint(value)).toBe(expected);
  });
});

describe('sanitizeSetpoints', () => {
  it('keeps finite numeric points sorted and drops the rest', () => {
    expect(
      sanitizeSetpoints({
        burner: [{ time: 60, value: 70 }, { time: 0, value: 40 }, { time: 'x', value: 1 }, { time: 5, value: null }, { time: 9, value: '9' }, null],
        drum: 'not a list',
        air: [{ time: 0, value: Infinity }],
      }),
    ).toEqual({ burner: [{ time: 0, value: 40 }, { time: 60, value: 70 }], air: [] });
  });
  it.each([[null], [[]], ['{}']])('%j gives no curves', (raw) => {
    expect(sanitizeSetpoints(raw)).toEqual({});
  });
});
