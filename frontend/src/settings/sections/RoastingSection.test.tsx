import '../../i18n';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const writes = vi.hoisted(() => ({ save: vi.fn(async () => {}), push: vi.fn(async () => {}) }));
vi.mock('../../stores/settingsPersistence', () => ({ saveSettingsToDb: writes.save }));
vi.mock('../../cloud/settingsSync', () => ({
  pushSettingsToCloud: writes.push,
  saveAndPushSettings: () => {
    void writes.save();
    void writes.push();
  },
}));

import { useGeneralSettingsStore } from '../../stores/generalSettingsStore';
import { RoastingSection } from './RoastingSection';

beforeEach(() => {
  vi.useFakeTimers();
  vi.clearAllMocks();
});
afterEach(() => vi.useRealTimers());

describe('dragged settings', () => {
  it.each([
    ['the duplicate-interpolation slider', () => screen.getByRole('slider'), (n: number) => String(n / 20)],
    ['a phase colour', () => screen.getAllByLabelText(/colou?r/i)[0], (n: number) => `#0000${(n + 16).toString(16)}`],
  ])('%s shows each value at once and writes the row and the service once the value settles', (_case, control, valueAt) => {
    render(<RoastingSection />);
    for (let n = 0; n < 20; n++) {
      act(() => fireEvent.change(control(), { target: { value: valueAt(n) } }));
      vi.advanceTimersByTime(30);
    }
    expect(writes.save).not.toHaveBeenCalled();
    expect(writes.push).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(500));
    expect(writes.save).toHaveBeenCalledTimes(1);
    expect(writes.push).toHaveBeenCalledTimes(1);
    const state = useGeneralSettingsStore.getState();
    expect([String(state.duplicateInterpolation), state.dryingPhase.color]).toContain(valueAt(19));
  });
});
