import { renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useImportShortcuts } from './useImportShortcuts';

describe('import shortcuts', () => {
  it.each([
    ['Ctrl+B', { key: 'b', ctrlKey: true }, 1],
    ['Cmd+B', { key: 'b', metaKey: true }, 1],
    ['Ctrl+Shift+B', { key: 'B', ctrlKey: true, shiftKey: true }, 0],
    ['plain b', { key: 'b' }, 0],
  ])('%s starts the background import %i time(s)', (_name, keys, calls) => {
    const background = vi.fn();
    const { unmount } = renderHook(() => useImportShortcuts(vi.fn(), background));
    const event = new KeyboardEvent('keydown', { ...keys, cancelable: true });
    window.dispatchEvent(event);
    expect(background).toHaveBeenCalledTimes(calls);
    expect(event.defaultPrevented).toBe(calls === 1);
    unmount();
  });

  it('"app:open-file" starts the reference import until unmounted', () => {
    const reference = vi.fn();
    const { unmount } = renderHook(() => useImportShortcuts(reference, vi.fn()));
    window.dispatchEvent(new Event('app:open-file'));
    unmount();
    window.dispatchEvent(new Event('app:open-file'));
    expect(reference).toHaveBeenCalledTimes(1);
  });
});
