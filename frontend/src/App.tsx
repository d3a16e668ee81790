import { useEffect } from 'react';
import { AppShell } from './app/AppShell';
import { startShellOnce } from './app/startOnce';
import { useImportShortcuts } from './app/useImportShortcuts';
import { useTheme } from './app/useTheme';
import { useWakeLock } from './app/useWakeLock';
import { AutomationHost } from './automation/AutomationHost';
import { useBackgroundImport, useReferenceImport } from './roasting/useCurveImports';

export function App() {
  // Global hooks, for the whole life of the page, signed in or not.
  const { importReference } = useReferenceImport();
  const { importBackground } = useBackgroundImport();
  useTheme();
  useWakeLock();
  useImportShortcuts(importReference, importBackground);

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
