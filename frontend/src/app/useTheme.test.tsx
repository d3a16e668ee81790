import { act, render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({ setWindowTheme: vi.fn() }));
vi.mock('../bindings/shell', () => shell);

import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { useTheme } from './useTheme';

function Themed() {
  useTheme();
  return null;
}

beforeEach(() => {
  shell.setWindowTheme.mockReset().mockRejectedValue('plugin:window|set_theme is not supported');
  document.documentElement.className = '';
});

describe('useTheme', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'dark'],
    ['sepia', 'dark'],
  ])('themeMode %s gives the page root and the window %s', (mode, theme) => {
    // "system" stays dark even when the operating system prefers light.
    window.matchMedia = vi.fn().mockReturnValue({ matches: true }) as unknown as typeof window.matchMedia;
    useGeneralSettingsStore.setState({ themeMode: mode as 'light' });
    render(<Themed />);
    expect(document.documentElement.classList.contains(theme)).toBe(true);
    expect(document.documentElement.classList.contains(theme === 'light' ? 'dark' : 'light')).toBe(false);
    expect(shell.setWindowTheme).toHaveBeenLastCalledWith(theme);
  });

  it('follows a change of the setting', () => {
    useGeneralSettingsStore.setState({ themeMode: 'light' });
    render(<Themed />);
    act(() => useGeneralSettingsStore.getState().set({ themeMode: 'dark' }));
    expect(document.documentElement.className).toBe('dark');
  });
});
