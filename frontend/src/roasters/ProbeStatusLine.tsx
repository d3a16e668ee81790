import { useTranslation } from 'react-i18next';
import { cn } from '../controls/cn';
import type { ProbeStatus } from '../stores/connectionStore';

const DOT: Record<ProbeStatus, string> = {
  unknown: 'bg-text-muted',
  probing: 'bg-status-warning animate-pulse',
  ready: 'bg-status-connected',
  standby: 'bg-orange-500',
  unreachable: 'bg-status-error',
};

/** A probe's outcome: coloured dot, status text, latency when ready, and the detail below. */
export function ProbeStatusLine({ status, latencyMs, detail }: { status: ProbeStatus; latencyMs: number | null; detail: string | null }) {
  const { t } = useTranslation();
  const label = t(`common:probe.${status}`);
  return (
    <div className="flex min-w-0 flex-col gap-0.5" role="status">
      <span className="flex items-center gap-2 text-sm text-text-primary">
        <span className={cn('size-2.5 shrink-0 rounded-full', DOT[status])} />
        {latencyMs !== null && latencyMs > 0 ? `${label} (${Math.round(latencyMs)}ms)` : label}
      </span>
      {detail && <span className="truncate text-xs text-text-muted" title={detail}>{detail}</span>}
    </div>
  );
}
