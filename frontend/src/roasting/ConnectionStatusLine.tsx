// The connection status of the top bar: which roaster, where, how often.

import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { cn } from '../controls/cn';
import { useAutomationStore } from '../stores/automationStore';
import { useConnectionStore, type ActiveRoaster } from '../stores/connectionStore';

const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const withPort = (address: string, port: unknown) => (port !== null && port !== undefined && port !== '' ? `${address}:${text(port)}` : address);

/** "<name> - <address>, <interval>ms", each part only when known. */
export function describeRoaster(roaster: ActiveRoaster, pollIntervalMs: number | null): string {
  let address: string;
  if (roaster.useExternalAccess && text(roaster.externalAccessUrl)) address = withPort(text(roaster.externalAccessUrl), roaster.externalPort);
  else if (text(roaster.wifiAddress)) address = withPort(text(roaster.wifiAddress), roaster.wifiPort);
  else address = text(roaster.ipAddress) ? withPort(text(roaster.ipAddress), roaster.defaultPort) : '';
  const where = [address, pollIntervalMs !== null ? `${pollIntervalMs}ms` : ''].filter((s) => s !== '').join(', ');
  const name = text(roaster.name);
  return where ? `${name} - ${where}` : name;
}

export function ConnectionStatusLine() {
  const { t } = useTranslation();
  const { status, roaster, interval } = useConnectionStore(
    useShallow((s) => ({ status: s.status, roaster: s.activeRoaster, interval: s.activePollIntervalMs })),
  );
  const profileName = useAutomationStore((s) => s.loadedProfile?.name ?? null);
  const connected = status === 'connected';
  let line: string;
  if (!roaster) {
    line = t('common:connection.noRoaster');
  } else {
    const description = describeRoaster(roaster, interval);
    if (connected) {
      line = t('common:connection.connected') + (description ? ` : ${description}` : '');
      if (profileName) line += ` / ${t('common:connection.profile')} : ${profileName}`;
    } else {
      line = `${t('common:connection.lost')} : ${description}`;
    }
  }
  return (
    <div
      role="status"
      data-testid="connection-status"
      className={cn(
        'min-w-0 flex-1 truncate rounded-lg border px-3 py-2 text-sm',
        connected ? 'border-status-connected/40 bg-status-connected/10 text-status-connected' : 'border-status-error/40 bg-status-error/10 text-status-error',
      )}
      title={line}
    >
      {line}
    </div>
  );
}
