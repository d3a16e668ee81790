import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';

vi.mock('../stores/settingsPersistence', () => ({ saveSettingsToDb: vi.fn(async () => {}) }));
vi.mock('../cloud/settingsSync', async () => {
  const { saveSettingsToDb } = await import('../stores/settingsPersistence');
  return { pushSettingsToCloud: vi.fn(async () => {}), saveAndPushSettings: () => void saveSettingsToDb() };
});

const { saveSettingsToDb } = await import('../stores/settingsPersistence');
const { applyGeneral, applyLocal, useDebouncedSave } = await import('./saveRules');
const { useGeneralSettingsStore } = await import('../stores/generalSettingsStore');
const { parseNumberField } = await import('../controls/formControls');

const watched = create<{ value: number }>()(() => ({ value: 0 }));
const saves = () => vi.mocked(saveSettingsToDb).mock.calls.length;

beforeEach(() => {
  vi.useFakeTimers();
  vi.mocked(saveSettingsToDb).mockClear();
});
afterEach(() => vi.useRealTimers());

describe('settings save rules', () => {
  it('rule G saves at once and moves the store time stamp; rule L only sets', () => {
    useGeneralSettingsStore.setState({ updatedAt: '2000-01-01T00:00:00.000Z' });
    applyLocal({ exportDir: '/tmp/roasts' });
    expect(saves()).toBe(0);
    expect(useGeneralSettingsStore.getState().exportDir).toBe('/tmp/roasts');
    applyGeneral({ weightUnit: 'lb' });
    expect(saves()).toBe(1);
    expect(useGeneralSettingsStore.getState().updatedAt > '2000').toBe(true);
  });

  it('rule D saves once, 500 ms after the last of several changes', () => {
    renderHook(() => useDebouncedSave([watched]));
    act(() => watched.setState({ value: 1 }));
    vi.advanceTimersByTime(300);
    act(() => watched.setState({ value: 2 }));
    vi.advanceTimersByTime(499);
    expect(saves()).toBe(0);
    vi.advanceTimersByTime(1);
    expect(saves()).toBe(1);
  });

  it('rule D saves a pending change when the section is left, and nothing after', () => {
    const { unmount } = renderHook(() => useDebouncedSave([watched]));
    act(() => watched.setState({ value: 3 }));
    unmount();
    expect(saves()).toBe(1);
    watched.setState({ value: 4 });
    vi.advanceTimersByTime(1000);
    expect(saves()).toBe(1);
  });
});

describe('number fields', () => {
  const port = { min: 1, max: 65535, integer: true, allowEmpty: true };
  it.each([
    ['5020', port, 5020],
    ['', port, undefined],
    ['0', port, null],
    ['65536', port, null],
    ['12.5', port, null],
    ['Infinity', {}, null],
    ['NaN', {}, null],
    ['1e400', {}, null],
    ['abc', {}, null],
    ['', {}, null],
    [' 49 ', { min: 50 }, null],
    ['-2.5', {}, -2.5],
  ] as const)('%j with %j gives %s', (text, rules, value) => {
    const parsed = parseNumberField(text, rules);
    expect(parsed === null ? null : parsed.value).toBe(value);
  });
});
