import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { cn } from '../../controls/cn';
import { failureText } from '../../bindings/failure';
import { useConnectionStore } from '../../stores/connectionStore';
import { useRegisterScanStore, type ScanTypeFilter } from '../../stores/registerScanStore';
import { Button, Card, NumberField, RadioGroup, Row, SectionHeader, Select, inputClass } from '../../controls/formControls';
import { filterChanges, formatScanValue } from '../scanFilters';

/** The register scanner: find which addresses of the connected controller change. */
export function DeveloperSection() {
  const { t } = useTranslation();
  const scan = useRegisterScanStore();
  const connected = useConnectionStore((state) => state.status === 'connected');
  const { config, isScanning } = scan;
  const unsubscribe = useRegisterScanStore((state) => state.unsubscribe);

  // Leaving the section lets go of the events; the scan itself runs on.
  useEffect(() => unsubscribe, [unsubscribe]);

  const shown = useMemo(
    () => filterChanges(scan.changes, scan.filter, scan.resultFilter).slice().reverse(),
    [scan.changes, scan.filter, scan.resultFilter],
  );

  const progress = t('settings:scanner.scanningStatus', { count: scan.changes.length });
  const errors = scan.snapshot && scan.snapshot.errors > 0 ? ` (${scan.snapshot.errors} errors)` : '';

  const [startError, setStartError] = useState<string | null>(null);

  const press = async () => {
    setStartError(null);
    if (!isScanning && config.endAddress < config.startAddress) {
      setStartError(t('settings:scanner.rangeInvalid'));
      return;
    }
    try {
      if (isScanning) await scan.stopScan();
      else await scan.startScan();
    } catch (failure) {
      console.warn('[RegisterScanner]', failureText(failure));
      setStartError(failureText(failure));
    }
  };

  return (
    <div className="flex flex-col gap-4 p-6">
      <SectionHeader title={t('settings:nav.developer')} />
      <Card title={t('settings:scanner.title')}>
        <Row label={t('settings:scanner.protocol')}>
          <RadioGroup
            label={t('settings:scanner.protocol')}
            value={config.protocol}
            disabled={isScanning}
            options={[
              { value: 'modbus', label: 'Modbus' },
              { value: 's7', label: 'S7' },
            ]}
            onChange={(protocol) => scan.setConfig({ protocol })}
          />
        </Row>
        {config.protocol === 'modbus' ? (
          <>
            <Row label={t('settings:scanner.slaveId')}>
              <NumberField
                label={t('settings:scanner.slaveId')}
                value={config.unitId ?? 1}
                min={0}
                max={247}
                integer
                allowEmpty
                disabled={isScanning}
                onCommit={(unitId) => scan.setConfig({ unitId: unitId || 1 })}
              />
            </Row>
            <Row label={t('settings:scanner.functionCode')}>
              <RadioGroup
                label={t('settings:scanner.functionCode')}
                value={config.functionCode ?? 3}
                disabled={isScanning}
                options={[
                  { value: 3, label: 'FC03' },
                  { value: 4, label: 'FC04' },
                ]}
                onChange={(functionCode) => scan.setConfig({ functionCode })}
              />
            </Row>
          </>
        ) : (
          <>
            <Row label={t('settings:scanner.area')}>
              <Select
                label={t('settings:scanner.area')}
                value={config.area ?? 'db'}
                disabled={isScanning}
                options={[
                  { value: 'db', label: 'DB' },
                  { value: 'i', label: 'I (Input)' },
                  { value: 'q', label: 'Q (Output)' },
                  { value: 'm', label: 'M (Flag)' },
                ]}
                onChange={(area) => scan.setConfig({ area })}
              />
            </Row>
            {config.area === 'db' && (
              <Row label={t('settings:scanner.dbNumber')}>
                <NumberField
                  label={t('settings:scanner.dbNumber')}
                  value={config.dbNumber ?? 1}
                  min={0}
                  max={65535}
                  integer
                  allowEmpty
                  disabled={isScanning}
                  onCommit={(dbNumber) => scan.setConfig({ dbNumber: dbNumber || 1 })}
                />
              </Row>
            )}
            <Row label={t('settings:scanner.dataType')}>
              <RadioGroup
                label={t('settings:scanner.dataType')}
                value={config.dataType ?? 'int'}
                disabled={isScanning}
                options={[
                  { value: 'int', label: t('settings:scanner.integer') },
                  { value: 'float', label: t('settings:scanner.float') },
                ]}
                onChange={(dataType) => scan.setConfig({ dataType })}
              />
            </Row>
          </>
        )}
        <Row label={t('settings:scanner.startAddress')}>
          <NumberField
            label={t('settings:scanner.startAddress')}
            value={config.startAddress}
            min={0}
            max={65535}
            integer
            allowEmpty
            disabled={isScanning}
            onCommit={(startAddress) => scan.setConfig({ startAddress: startAddress ?? 0 })}
          />
        </Row>
        <Row label={t('settings:scanner.endAddress')}>
          <NumberField
            label={t('settings:scanner.endAddress')}
            value={config.endAddress}
            min={0}
            max={65535}
            integer
            allowEmpty
            disabled={isScanning}
            onCommit={(endAddress) => scan.setConfig({ endAddress: endAddress || 999 })}
          />
        </Row>
        <div className="flex flex-wrap items-center gap-3 pt-3">
          {/* Stop stays available while a scan runs, also once the connection is gone. */}
          <Button variant={isScanning ? 'danger' : 'primary'} disabled={!isScanning && !connected} onClick={press}>
            {isScanning ? t('settings:scanner.stopScan') : t('settings:scanner.startScan')}
          </Button>
          {!connected && <span className="text-sm text-text-muted">{t('settings:scanner.notConnected')}</span>}
        </div>
        {startError && (
          <p role="alert" className="pt-2 text-sm text-status-error">
            {startError}
          </p>
        )}
        {isScanning && scan.snapshot && (
          <p className="pt-2 text-sm text-text-secondary" role="status">
            {progress}
            {errors}
          </p>
        )}
        {scan.status?.status === 'error' && scan.status.message && <p className="pt-2 text-sm text-status-error">{scan.status.message}</p>}
      </Card>

      <Card title={t('settings:scanner.results')}>
        <div className="flex flex-wrap items-center gap-2 py-2">
          <Select<ScanTypeFilter>
            label={t('settings:scanner.filter')}
            value={scan.filter}
            options={[
              { value: 'all', label: t('settings:scanner.filterAll') },
              { value: 'binary', label: t('settings:scanner.filterBinary') },
              { value: 'significant', label: t('settings:scanner.filterSignificant') },
            ]}
            onChange={scan.setFilter}
          />
          <Button onClick={scan.clearChanges}>{t('settings:scanner.clear')}</Button>
        </div>
        <div className="grid grid-cols-2 gap-2 py-2">
          {(
            [
              ['includeAddresses', '80, 82'],
              ['excludeAddresses', '50, 82, 100'],
              ['valueMin', '—'],
              ['valueMax', '—'],
            ] as const
          ).map(([key, placeholder]) => (
            <label key={key} className="flex min-w-0 flex-col gap-1 text-xs text-text-secondary">
              {t(`settings:scanner.${key}`)}
              <input
                value={scan.resultFilter[key]}
                placeholder={placeholder}
                onChange={(event) => scan.setResultFilter({ [key]: event.target.value })}
                className={inputClass}
              />
            </label>
          ))}
        </div>
        <div className="max-h-96 overflow-auto py-2">
          <table className="w-full text-left text-sm">
            <thead className="sticky top-0 bg-surface text-xs text-text-muted">
              <tr>
                <th className="py-1 pr-2 font-medium">{t('settings:scanner.address')}</th>
                <th className="py-1 pr-2 font-medium">{t('settings:scanner.areaColumn')}</th>
                <th className="py-1 pr-2 text-right font-medium">{t('settings:scanner.oldValue')}</th>
                <th className="py-1 pr-6 text-right font-medium">{t('settings:scanner.newValue')}</th>
                <th className="py-1 font-medium">{t('settings:scanner.changeType')}</th>
              </tr>
            </thead>
            <tbody className="font-mono text-xs">
              {shown.length === 0 ? (
                <tr>
                  <td colSpan={5} className="py-4 text-center font-sans text-text-muted">
                    {isScanning ? t('settings:scanner.scanningStatus', { count: 0 }) : '—'}
                  </td>
                </tr>
              ) : (
                shown.map((change, index) => (
                  <tr key={`${change.timestamp}-${change.address}-${index}`} className="border-t border-border">
                    <td className="py-1 pr-2">{change.address}</td>
                    <td className="py-1 pr-2">{change.dbNumber === null || change.dbNumber === undefined ? change.area : `${change.area}${change.dbNumber}`}</td>
                    <td className="py-1 pr-2 text-right">{formatScanValue(change.oldValue, config.dataType)}</td>
                    <td className="py-1 pr-6 text-right">{formatScanValue(change.newValue, config.dataType)}</td>
                    <td className="py-1">
                      <span
                        className={cn(
                          'rounded px-1.5 py-0.5 font-sans text-[10px]',
                          change.changeType === 'gradual' ? 'bg-surface-hover text-text-secondary' : 'bg-status-warning/20 text-status-warning',
                        )}
                      >
                        {change.changeType}
                      </span>
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </div>
      </Card>
    </div>
  );
}
