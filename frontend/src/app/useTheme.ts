import { useEffect } from 'react';
import { setWindowTheme } from '../bindings/shell';
import { useGeneralSettingsStore, type ThemeMode } from '../stores/generalSettingsStore';

/** "light" is light; "dark", "system" and anything unknown show the dark theme. */
export function themeClassFor(mode: ThemeMode | string): 'light' | 'dark' {
  return mode === 'light' ? 'light' : 'dark';
}

/** Keeps the page root's theme class and the window's own theme on the general setting. */
export function useTheme(): void {
  const themeMode = useGeneralSettingsStore((state) => state.themeMode);
  useEffect(() => {
    const theme = themeClassFor(themeMode);
    const root = document.documentElement;
    root.classList.add(theme);
    root.classList.remove(theme === 'light' ? 'dark' : 'light');
    setWindowTheme(theme).catch(() => {
      // The title bar keeps its colours; the page itself is themed already.
    });
  }, [themeMode]);
}
