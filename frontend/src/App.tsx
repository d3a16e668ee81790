import { useEffect } from 'react';
import { AppShell } from './app/AppShell';
import { startShellOnce } from './app/startOnce';
import { useTheme } from './app/useTheme';
import { useWakeLock } from './app/useWakeLock';
import { AutomationHost } from './automation/AutomationHost';

export function App() {
  useTheme();
  useWakeLock();

  useEffect(() => {
    startShellOnce();
  }, []);

  return (
    <>
      <AutomationHost />
      <AppShell />
    </>
  );
}
