import { useEffect } from 'react';
import { AppShell } from './app/AppShell';
import { startShellOnce } from './app/startOnce';
import { useTheme } from './app/useTheme';
import { useWakeLock } from './app/useWakeLock';
import { AutomationHost } from './automation/AutomationHost';
import { CurveImportHost } from './roasting/CurveImportHost';
import { LiveDataHost } from './roasting/useRoastingData';

export function App() {
  useTheme();
  useWakeLock();

  useEffect(() => {
    startShellOnce();
  }, []);

  return (
    <>
      <LiveDataHost />
      <AutomationHost />
      <CurveImportHost />
      <AppShell />
    </>
  );
}
