import { useEffect } from 'react';
import { AppShell } from './app/AppShell';
import { PageCutOffAlert } from './app/PageCutOffAlert';
import { startShellOnce } from './app/startOnce';
import { useTheme } from './app/useTheme';
import { useWakeLock } from './app/useWakeLock';
import { AutomationHost } from './app/AutomationHost';
import { AuthGate } from './account/AuthGate';
import { UserBadge } from './account/UserBadge';
import { HandoffBanner } from './handoff/HandoffBanner';
import { useAutoConnect } from './connection/useAutoConnect';
import { CurveImportHost } from './roasting/CurveImportHost';
import { LiveDataHost } from './roasting/useRoastingData';
import { VIEWS } from './views';

export function App() {
  useTheme();
  useWakeLock();
  useAutoConnect();

  useEffect(() => {
    startShellOnce();
  }, []);

  return (
    <>
      <LiveDataHost />
      <AutomationHost />
      <CurveImportHost />
      <AuthGate>
        <AppShell
          views={VIEWS}
          renderBadge={(openAccount) => <UserBadge onOpen={openAccount} />}
          banner={
            <>
              <PageCutOffAlert />
              <HandoffBanner />
            </>
          }
        />
      </AuthGate>
    </>
  );
}
