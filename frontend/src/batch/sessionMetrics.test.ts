import { describe, expect, it } from 'vitest';
import { computeSessionMetrics } from './sessionMetrics';
import { computeSessionPhases } from './sessionPhases';

const ev = (type: string, time: number) => ({ type, time });
const full = [ev('charge', 10), ev('dry_end', 250), ev('fc_start', 490), ev('drop', 610)];

describe('computeSessionPhases', () => {
  it('splits a full roast into three phases that sum to the roasting time', () => {
    const phases = computeSessionPhases(full);
    expect(phases.map((p) => [p.phase, p.startTime, p.endTime, p.duration])).toEqual([
      ['drying', 10, 250, 240],
      ['maillard', 250, 490, 240],
      ['development', 490, 610, 120],
    ]);
    expect(phases.reduce((s, p) => s + p.percentage, 0)).toBeCloseTo(100);
  });

  it.each([
    ['no CHARGE', [ev('drop', 600)], []],
    ['DROP before CHARGE', [ev('charge', 50), ev('drop', 40)], []],
    ['no dry end: drying runs to FC', [ev('charge', 0), ev('fc_start', 400), ev('drop', 500)], ['drying', 'development']],
    ['only CHARGE and DROP', [ev('charge', 0), ev('drop', 500)], ['drying']],
  ])('%s', (_name, events, names) => {
    expect(computeSessionPhases(events).map((p) => p.phase)).toEqual(names);
  });
});

describe('computeSessionMetrics', () => {
  it('computes roasting and development figures and weight loss', () => {
    const m = computeSessionMetrics(full, 1200, 1000);
    expect(m).toMatchObject({ roastingTime: 600, developmentTime: 120, developmentRatio: 20, weightLossAmount: 200 });
    expect(m.weightLoss).toBeCloseTo((200 / 1200) * 100);
  });

  it.each([
    ['FC at DROP: no ratio', [ev('charge', 0), ev('fc_start', 500), ev('drop', 500)], 1000, 900, { developmentTime: 0, developmentRatio: undefined }],
    ['no CHARGE: no roasting time', [ev('fc_start', 400), ev('drop', 500)], 1000, 900, { roastingTime: undefined, developmentRatio: undefined }],
    ['charge weight 0: no loss', full, 0, 900, { weightLoss: undefined, weightLossAmount: undefined }],
    ['no drop weight: no loss', full, 1000, null, { weightLoss: undefined, weightLossAmount: undefined }],
  ])('%s', (_name, events, w, d, expected) => {
    const m = computeSessionMetrics(events, w, d) as unknown as Record<string, unknown>;
    for (const [key, value] of Object.entries(expected)) expect(m[key], key).toBe(value);
  });
});
