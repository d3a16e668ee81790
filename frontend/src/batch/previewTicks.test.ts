import { describe, expect, it } from 'vitest';
import { previewTicks } from './previewTicks';

describe('preview ticks', () => {
  it.each([
    ['every step from the start', 0, 280, 20, [0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260, 280]],
    ['a start that is no multiple', 5, 50, 20, [5, 25, 45]],
    ['no step', 0, 280, 0, []],
    ['a step that is no number', 0, 280, Number.NaN, []],
    ['an empty range', 10, 0, 1, []],
  ])('%s', (_case, first, last, step, ticks) => {
    expect(previewTicks(first, last, step)).toEqual(ticks);
  });

  it.each([
    ['a tiny step', 1e-20],
    ['a step too small to move the value', 1e-14],
    ['one second over three hours', 1],
  ])('thins %s to a bounded number of multiples of the step', (_case, step) => {
    const ticks = previewTicks(0, 10_800, step);
    expect(ticks.length).toBeGreaterThan(1);
    expect(ticks.length).toBeLessThanOrEqual(100);
    expect(ticks[0]).toBe(0);
    const stride = ticks[1] - ticks[0];
    expect(Math.abs(stride / step - Math.round(stride / step))).toBeLessThan(1e-6);
  });
});
