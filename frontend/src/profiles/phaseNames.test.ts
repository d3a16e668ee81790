import { describe, expect, it } from 'vitest';
import { defaultPhaseKey } from './phaseNames';

describe('names of profile phases', () => {
  it.each([
    [{ id: 'drying', name: 'Drying' }, 'settings:general.phases.drying'],
    [{ id: 'maillard', name: 'Maillard' }, 'settings:general.phases.maillard'],
    [{ id: 'development', name: 'Development' }, 'settings:general.phases.development'],
    // Renamed by the operator, or the same word on an own phase: shown as typed.
    [{ id: 'drying', name: 'Dry' }, null],
    [{ id: 'p-1', name: 'Drying' }, null],
    [{ id: 'development', name: 'Maillard' }, null],
  ])('%o → %s', (phase, key) => {
    expect(defaultPhaseKey({ ...phase, startTime: 0, endTime: 60 })).toBe(key);
  });
});
