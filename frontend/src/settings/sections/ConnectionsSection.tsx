import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { cn } from '../../controls/cn';
import { serialProbe, type ProbeResult } from '../../bindings/device';
import { ManufacturerLogo } from '../../roasters/ManufacturerLogo';
import { ProbeStatusLine } from '../../roasters/ProbeStatusLine';
import { RoasterForm } from '../../roasters/RoasterForm';
import type { RoasterRecord } from '../../model/roasterRecord';
import { useDevice } from '../../roasters/useDevice';
import { useRoasters } from '../../roasters/useRoasters';
import { useConnectionStore, type ConnectionStatus } from '../../stores/connectionStore';
import { Button, SectionHeader, Switch } from '../../controls/formControls';

const heatSourceKey = (source: string) => (source === 'hot-air' ? 'hotAir' : source);

const STATUS_TEXT: Record<ConnectionStatus, string> = {
  connected: 'common:connection.connected',
  connecting: 'common:connection.connecting',
  disconnected: 'common:connection.disconnected',
  error: 'common:connection.disconnected',
};
const STATUS_DOT: Record<ConnectionStatus, string> = {
  connected: 'bg-status-connected',
  connecting: 'bg-status-warning',
  disconnected: 'bg-status-error',
  error: 'bg-status-error',
};

export function ConnectionsSection() {
  const { t } = useTranslation();
  const { roasters, error, isSyncing, createRoaster, updateRoaster, deleteRoaster, toggleRoaster, syncRoasters } = useRoasters();
  const [syncLine, setSyncLine] = useState<string | null>(null);
  const { disconnectDevice } = useDevice();
  const [editing, setEditing] = useState<RoasterRecord | 'new' | null>(null);
  const [switching, setSwitching] = useState(false);
  const active = roasters.find((roaster) => roaster.isActive) ?? null;

  const flip = async (roaster: RoasterRecord) => {
    setSwitching(true);
    try {
      if (roaster.isActive) {
        const connection = useConnectionStore.getState();
        connection.setActiveRoaster(null);
        connection.setStatus('disconnected');
        await toggleRoaster(roaster);
        await disconnectDevice();
      } else {
        await toggleRoaster(roaster);
      }
    } catch (failure) {
      console.error('[ConnectionsSection] switch failed:', failure);
    } finally {
      setSwitching(false);
    }
  };

  const sync = async () => {
    try {
      const result = await syncRoasters();
      setSyncLine(
        result.errors[0] ??
          [
            t('roaster:syncComplete'),
            t('roaster:syncPushed', { count: result.pushed }),
            t('roaster:syncPulled', { count: result.pulled }),
            t('roaster:syncUpdated', { count: result.updated }),
          ].join(' · '),
      );
    } catch (failure) {
      setSyncLine(`${t('roaster:syncFailed')}: ${failure instanceof Error ? failure.message : String(failure)}`);
    }
  };

  const remove = async (roaster: RoasterRecord) => {
    if (roaster.isActive) await disconnectDevice();
    await deleteRoaster(roaster.id);
  };

  if (editing) {
    return (
      <div className="p-6">
        <RoasterForm
          roaster={editing === 'new' ? null : editing}
          onClose={() => setEditing(null)}
          onCreate={createRoaster}
          onUpdate={updateRoaster}
          onDelete={remove}
        />
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-4 p-6">
      <SectionHeader title={t('settings:connections.title')}>
        <Button onClick={sync} disabled={isSyncing}>
          {isSyncing ? t('roaster:syncing') : t('roaster:sync')}
        </Button>
        <Button variant="primary" onClick={() => setEditing('new')}>
          {t('settings:connections.addNew')}
        </Button>
      </SectionHeader>
      {error && (
        <p role="alert" className="text-sm text-status-error">
          {error}
        </p>
      )}
      {syncLine && (
        <p role="status" className="text-sm text-text-secondary">
          {syncLine}
        </p>
      )}
      {active ? <ActiveRoasterCard roaster={active} /> : <NoActiveRoaster />}
      <div className="flex flex-col gap-2">
        {roasters.length === 0 && <p className="py-4 text-center text-sm text-text-muted">{t('roaster:empty')}</p>}
        {roasters.map((roaster) => (
          <div
            key={roaster.id}
            className={cn(
              'flex items-center gap-3 rounded-xl border bg-surface p-3',
              roaster.isActive ? 'border-accent' : 'border-border',
            )}
          >
            <button type="button" onClick={() => setEditing(roaster)} className="flex min-w-0 flex-1 items-center gap-3 text-left">
              <ManufacturerLogo manufacturer={roaster.manufacturer} size="sm" />
              <span className="flex min-w-0 flex-col">
                <span className="truncate text-sm font-medium text-text-primary">{roaster.name}</span>
                <span className="truncate text-xs text-text-secondary">
                  {[roaster.manufacturer, roaster.model].filter(Boolean).join(' · ')}
                </span>
                <span className="truncate text-xs text-text-muted">
                  {[
                    roaster.capacity > 0 ? `${roaster.capacity} kg` : '-',
                    t(`roaster:heatSource.${heatSourceKey(roaster.heatSource)}`),
                    t(`roaster:connectionType.${roaster.connectionType}`),
                  ].join(' · ')}
                </span>
                {roaster.rowError && (
                  <span className="truncate text-xs text-status-error" title={roaster.rowError}>
                    {t('roaster:rowUnreadable')}
                  </span>
                )}
              </span>
            </button>
            <Switch label={roaster.name} checked={roaster.isActive} disabled={switching} onChange={() => void flip(roaster)} />
          </div>
        ))}
      </div>
    </div>
  );
}

function NoActiveRoaster() {
  const { t } = useTranslation();
  return (
    <div className="rounded-xl border border-dashed border-border p-6 text-center">
      <p className="text-sm font-medium text-text-primary">{t('settings:connections.noActiveRoaster')}</p>
      <p className="mt-1 text-xs text-text-muted">{t('settings:connections.selectRoasterHint')}</p>
    </div>
  );
}

function ActiveRoasterCard({ roaster }: { roaster: RoasterRecord }) {
  const { t } = useTranslation();
  const status = useConnectionStore((state) => state.status);
  const [probing, setProbing] = useState(false);
  const [probe, setProbe] = useState<ProbeResult | null>(null);
  const external = roaster.useExternalAccess && !!roaster.externalAccessUrl;
  const address = external ? roaster.externalAccessUrl : roaster.ipAddress;

  const test = async () => {
    if (probing || !address) return;
    setProbing(true);
    try {
      setProbe(await serialProbe({ ip: address, protocol: roaster.protocol ?? 'modbus', port: external ? roaster.externalPort : roaster.defaultPort }));
    } catch {
      setProbe({ status: 'unreachable', detail: 'Probe failed', latencyMs: 0, tcpReachable: false, protocolOk: false });
    } finally {
      setProbing(false);
    }
  };

  const detail = (label: string, value: string | undefined) =>
    value ? (
      <div className="flex min-w-0 gap-2 text-xs">
        <dt className="shrink-0 text-text-muted">{label}</dt>
        <dd className="truncate text-text-primary">{value}</dd>
      </div>
    ) : null;

  return (
    <section aria-label={t('settings:connections.activeRoaster')} className="rounded-xl border border-border bg-surface p-4">
      <div className="flex items-center gap-3">
        <ManufacturerLogo manufacturer={roaster.manufacturer} size="md" />
        <div className="min-w-0 flex-1">
          <h3 className="truncate font-semibold text-text-primary">{roaster.name}</h3>
          <p className="truncate text-xs text-text-secondary">{[roaster.manufacturer, roaster.model].filter(Boolean).join(' · ')}</p>
        </div>
        <span className="flex shrink-0 items-center gap-2 text-sm text-text-primary" data-testid="roaster-connection-status">
          <span className={cn('size-2.5 rounded-full', STATUS_DOT[status])} />
          {t(STATUS_TEXT[status])}
        </span>
      </div>
      <dl className="mt-3 grid grid-cols-2 gap-x-4 gap-y-1">
        {detail(t('roaster:connectionType.label'), t(`roaster:connectionType.${roaster.connectionType}`))}
        {detail(t('roaster:form.protocol'), t(`roaster:controllerType.${roaster.protocol}`))}
        {roaster.capacity > 0 && detail(t('roaster:form.capacity'), `${roaster.capacity} kg`)}
        {detail(t('roaster:heatSource.label'), t(`roaster:heatSource.${heatSourceKey(roaster.heatSource)}`))}
        {detail(t('roaster:form.host'), roaster.ipAddress && [roaster.ipAddress, roaster.defaultPort].filter(Boolean).join(':'))}
        {detail(t('roaster:form.externalAccessIp'), roaster.externalAccessUrl)}
      </dl>
      <div className="mt-3 flex flex-wrap items-center gap-3 border-t border-border pt-3">
        <Button onClick={test} disabled={probing || !roaster.ipAddress}>
          {probing ? t('settings:connections.probeTesting') : t('settings:connections.probeTest')}
        </Button>
        <ProbeStatusLine status={probing ? 'probing' : (probe?.status ?? 'unknown')} latencyMs={probe?.latencyMs ?? null} detail={probe?.detail ?? null} />
      </div>
    </section>
  );
}
