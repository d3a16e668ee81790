import { useEffect, useId, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { cn } from '../controls/cn';
import { serialProbe, type ProbeResult } from '../bindings/device';
import { failureText } from '../bindings/failure';
import { fetchPresetById } from '../cloud/presetSync';
import { Button, Switch, inputClass, parseNumberField } from '../controls/formControls';
import { useConnectionStore } from '../stores/connectionStore';
import { reconnectActiveRoaster } from '../connection/autoConnect';
import { isValidHost, normalizeHost } from './hostRules';
import { ManufacturerLogo } from './ManufacturerLogo';
import { presetFieldsOver, presetProblems, reloadedFromPreset } from '../connection/presetMerge';
import { ProbeStatusLine } from './ProbeStatusLine';
import type { RoasterPreset } from '../model/roasterPreset';
import type { NewRoaster, RoasterRecord } from '../model/roasterRecord';
import { usePresets } from './usePresets';
import { updateRoaster } from './useRoasters';

interface RoasterFormProps {
  roaster: RoasterRecord | null;
  onClose: () => void;
  onCreate: (roaster: NewRoaster) => Promise<unknown>;
  onUpdate: (roaster: RoasterRecord) => Promise<unknown>;
  onDelete?: (roaster: RoasterRecord) => Promise<unknown>;
}

const PORT = { min: 1, max: 65535, integer: true, allowEmpty: true };
const INTERVAL = { min: 50, max: 60000, integer: true, allowEmpty: true };
const text = (value: number | undefined) => (value === undefined ? '' : String(value));

interface PresetFields {
  manufacturer: string;
  model: string;
  capacity: number;
  heatSource: string;
  connectionType: string;
  protocol: string;
  registerMap?: Record<string, unknown>;
  switchCommandMap?: RoasterRecord['switchCommandMap'];
  controlCommandMap?: RoasterRecord['controlCommandMap'];
}

/** The roaster editor: made from a preset, with the network route and a reachability test. */
export function RoasterForm({ roaster, onClose, onCreate, onUpdate, onDelete }: RoasterFormProps) {
  const { t } = useTranslation();
  const { builtInPresets, userPresets, presets } = usePresets();
  const ids = useId();
  const nameRef = useRef<HTMLInputElement>(null);

  const [presetId, setPresetId] = useState(roaster?.presetId ?? '');
  const [fields, setFields] = useState<PresetFields>({
    manufacturer: roaster?.manufacturer ?? '',
    model: roaster?.model ?? '',
    capacity: roaster?.capacity ?? 0,
    heatSource: roaster?.heatSource ?? 'gas',
    connectionType: roaster?.connectionType ?? 'serial',
    protocol: roaster?.protocol ?? 'modbus',
    registerMap: roaster?.registerMap,
    switchCommandMap: roaster?.switchCommandMap,
    controlCommandMap: roaster?.controlCommandMap,
  });
  const [name, setName] = useState(roaster?.name ?? '');
  const [host, setHost] = useState(roaster?.ipAddress ?? '');
  const [port, setPort] = useState(text(roaster?.defaultPort));
  const [interval, setIntervalText] = useState(text(roaster?.samplingInterval));
  const [useWireless, setUseWireless] = useState(!!roaster?.wifiAddress || !!roaster?.useExternalAccess);
  const [wifiAddress, setWifiAddress] = useState(roaster?.wifiAddress ?? '');
  const [wifiPort, setWifiPort] = useState(text(roaster?.wifiPort));
  const [wifiInterval, setWifiInterval] = useState(text(roaster?.wifiSamplingInterval));
  const [useExternal, setUseExternal] = useState(roaster?.useExternalAccess ?? false);
  const [externalUrl, setExternalUrl] = useState(roaster?.externalAccessUrl ?? '');
  const [externalPort, setExternalPort] = useState(text(roaster?.externalPort));
  const [externalInterval, setExternalInterval] = useState(text(roaster?.externalSamplingInterval));
  const [hostError, setHostError] = useState<string | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [reloading, setReloading] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const [probing, setProbing] = useState(false);
  const [probe, setProbe] = useState<{ result?: ProbeResult; error?: string } | null>(null);

  const chosenPreset = useMemo(() => presets.find((preset) => preset.id === presetId), [presets, presetId]);

  useEffect(() => nameRef.current?.focus(), []);

  // Empty ports and intervals take the chosen preset's values, whenever the choice changes.
  useEffect(() => {
    if (!chosenPreset) return;
    setPort((current) => current || text(chosenPreset.defaultPort));
    setIntervalText((current) => current || text(chosenPreset.samplingInterval));
    setWifiInterval((current) => current || text(chosenPreset.samplingInterval));
    setExternalInterval((current) => current || '1000');
  }, [chosenPreset]);

  // A preset is outside input: one with unusable maps is refused, whichever way it comes in.
  const refusedPreset = (preset: RoasterPreset) => {
    const problems = presetProblems(preset);
    if (problems.length === 0) return false;
    setFormError(t('roaster:preset.invalid', { problems: problems.join('; ') }));
    return true;
  };

  const applyPreset = (preset: RoasterPreset) => {
    setPickerOpen(false);
    if (refusedPreset(preset)) return;
    setFormError(null);
    setPresetId(preset.id);
    setFields((current) => presetFieldsOver(preset, current));
    if (preset.ipAddress) setHost(preset.ipAddress);
    setPort((current) => current || text(preset.defaultPort));
    setIntervalText((current) => current || text(preset.samplingInterval));
    setWifiInterval((current) => current || text(preset.samplingInterval));
    setExternalInterval((current) => current || '1000');
  };

  const reloadPreset = async () => {
    if (!presetId) return;
    setReloading(true);
    try {
      const preset = await fetchPresetById(presetId);
      if (!preset || refusedPreset(preset)) return;
      applyPreset(preset);
      if (roaster) {
        const saved = await updateRoaster(reloadedFromPreset(roaster, preset));
        // The form shows what was stored.
        setPort(text(saved.defaultPort));
        setIntervalText(text(saved.samplingInterval));
        // Only the roaster being driven is reconnected: another one's reload
        // must not drop a running roast.
        if (saved.isActive) {
          useConnectionStore.getState().setActiveRoaster(saved);
          reconnectActiveRoaster();
        }
      }
    } catch (failure) {
      console.error('[RoasterForm] preset reload failed:', failure);
    } finally {
      setReloading(false);
    }
  };

  const ethernet = fields.connectionType === 'ethernet';

  const numberFields: [string, string, typeof PORT][] = ethernet
    ? [
        [port, t('roaster:form.port'), PORT],
        [interval, t('roaster:form.samplingInterval'), INTERVAL],
        ...(useWireless
          ? ([
              [wifiPort, t('roaster:form.wifiPort'), PORT],
              [wifiInterval, t('roaster:form.wifiSamplingInterval'), INTERVAL],
              ...(useExternal
                ? ([
                    [externalPort, t('roaster:form.externalPort'), PORT],
                    [externalInterval, t('roaster:form.externalSamplingInterval'), INTERVAL],
                  ] as [string, string, typeof PORT][])
                : []),
            ] as [string, string, typeof PORT][])
          : []),
      ]
    : [];

  const externalOn = useWireless && useExternal;
  const viaExternal = externalOn && externalUrl.trim() !== '';
  const testAddress = normalizeHost(viaExternal ? externalUrl : host);
  const canTest = !probing && (host.trim() !== '' || wifiAddress.trim() !== '' || viaExternal);

  const testConnection = async () => {
    if (testAddress === '') return;
    if (!isValidHost(testAddress)) {
      setHostError(t('roaster:form.invalidHost'));
      return;
    }
    // The port the form holds is probed, not the protocol's default.
    const typedPort = parseNumberField(viaExternal ? externalPort : port, PORT);
    if (!typedPort) {
      setFormError(t('validation:numberRange', { field: t('roaster:form.port'), min: PORT.min, max: PORT.max }));
      return;
    }
    setProbing(true);
    setProbe(null);
    try {
      const result = await serialProbe({ ip: testAddress, protocol: fields.protocol, port: typedPort.value });
      setProbe({ result });
    } catch (failure) {
      setProbe({ error: failureText(failure) });
    } finally {
      setProbing(false);
    }
  };

  const save = async () => {
    setFormError(null);
    if (!presetId) {
      setFormError(t('roaster:preset.required'));
      return;
    }
    if (name.trim() === '') {
      setFormError(t('validation:roasterRequired'));
      return;
    }
    const normalizedHost = normalizeHost(host);
    if (normalizedHost !== '' && !isValidHost(normalizedHost)) {
      setHostError(t('roaster:form.invalidHost'));
      return;
    }
    for (const [value, label, rules] of numberFields) {
      if (!parseNumberField(value, rules)) {
        setFormError(t('validation:numberRange', { field: label, min: rules.min, max: rules.max }));
        return;
      }
    }
    const num = (value: string, rules: typeof PORT) => parseNumberField(value, rules)?.value;
    const record: NewRoaster = {
      name: name.trim(),
      manufacturer: fields.manufacturer.trim(),
      model: fields.model.trim(),
      capacity: fields.capacity,
      heatSource: fields.heatSource,
      connectionType: fields.connectionType,
      portName: roaster?.portName,
      baudRate: roaster?.baudRate,
      ipAddress: normalizedHost === '' ? undefined : normalizedHost,
      defaultPort: ethernet ? num(port, PORT) : undefined,
      samplingInterval: ethernet ? num(interval, INTERVAL) : undefined,
      wifiAddress: ethernet && useWireless && wifiAddress.trim() !== '' ? normalizeHost(wifiAddress) : undefined,
      wifiPort: ethernet && useWireless ? num(wifiPort, PORT) : undefined,
      wifiSamplingInterval: ethernet && useWireless ? num(wifiInterval, INTERVAL) : undefined,
      useExternalAccess: ethernet && useWireless && useExternal,
      externalAccessUrl: ethernet && useWireless && useExternal && externalUrl.trim() !== '' ? normalizeHost(externalUrl) : undefined,
      externalPort: ethernet && useWireless && useExternal ? num(externalPort, PORT) : undefined,
      externalSamplingInterval: ethernet && useWireless && useExternal ? num(externalInterval, INTERVAL) : undefined,
      protocol: fields.protocol,
      presetId,
      registerMap: fields.registerMap,
      switchCommandMap: fields.switchCommandMap,
      controlCommandMap: fields.controlCommandMap,
      isActive: roaster?.isActive ?? false,
    };
    setSaving(true);
    try {
      if (roaster) await onUpdate({ ...roaster, ...record });
      else await onCreate(record);
      onClose();
    } catch (failure) {
      setFormError(failureText(failure) || t('common:error'));
    } finally {
      setSaving(false);
    }
  };

  const field = (id: string, label: string, input: React.ReactNode, error?: string | null) => (
    <div className="flex min-w-0 flex-col gap-1">
      <label htmlFor={`${ids}-${id}`} className="text-xs font-medium text-text-secondary">
        {label}
      </label>
      {input}
      {error && <p className="text-xs text-status-error">{error}</p>}
    </div>
  );
  const textInput = (id: string, label: string, value: string, onChange: (value: string) => void, placeholder?: string, onBlur?: () => void) => (
    <input
      id={`${ids}-${id}`}
      aria-label={label}
      value={value}
      placeholder={placeholder}
      onChange={(event) => onChange(event.target.value)}
      onBlur={onBlur}
      className={cn(inputClass, 'w-full')}
    />
  );
  const numberInput = (id: string, label: string, value: string, onChange: (value: string) => void, placeholder: string) => (
    <input
      id={`${ids}-${id}`}
      aria-label={label}
      inputMode="numeric"
      value={value}
      placeholder={placeholder}
      onChange={(event) => onChange(event.target.value)}
      className={cn(inputClass, 'w-full')}
    />
  );
  const presetPortHint = text(chosenPreset?.defaultPort) || '102';
  const presetIntervalHint = text(chosenPreset?.samplingInterval) || '500';

  return (
    <div className="flex flex-col gap-4">
      <h2 className="text-lg font-semibold text-text-primary">{roaster ? t('roaster:editTitle') : t('roaster:register')}</h2>

      <div className="flex flex-col gap-1">
        <span className="text-xs font-medium text-text-secondary">{`${t('roaster:preset.label')} *`}</span>
        <div className="flex items-center gap-2">
          <button
            type="button"
            aria-haspopup="listbox"
            aria-expanded={pickerOpen}
            onClick={() => setPickerOpen((open) => !open)}
            className={cn(inputClass, 'flex min-w-0 flex-1 items-center text-left')}
          >
            <span className={cn('truncate', !chosenPreset && 'text-text-muted')}>{chosenPreset?.name ?? t('roaster:preset.placeholder')}</span>
          </button>
          {presetId && (
            <Button onClick={reloadPreset} disabled={reloading}>
              {t('roaster:preset.reload')}
            </Button>
          )}
        </div>
        {pickerOpen && (
          <div role="listbox" aria-label={t('roaster:preset.label')} className="max-h-64 overflow-y-auto rounded-lg border border-border bg-background p-1">
            <PresetGroup title={t('roaster:preset.builtIn')} presets={builtInPresets} chosen={presetId} onChoose={applyPreset} />
            {userPresets.length > 0 && <PresetGroup title={t('roaster:preset.user')} presets={userPresets} chosen={presetId} onChoose={applyPreset} />}
          </div>
        )}
        {chosenPreset && (
          <div className="mt-1 flex items-center gap-3 text-xs text-text-secondary">
            <ManufacturerLogo manufacturer={fields.manufacturer} size="sm" />
            <span className="truncate">
              {[fields.manufacturer, fields.model, t(`roaster:controllerType.${fields.protocol}`), t(`roaster:connectionType.${fields.connectionType}`)]
                .filter((part) => part !== '')
                .join(' · ')}
            </span>
          </div>
        )}
      </div>

      {field(
        'name',
        `${t('roaster:form.name')} *`,
        <input
          id={`${ids}-name`}
          ref={nameRef}
          value={name}
          placeholder={t('roaster:form.namePlaceholder')}
          onChange={(event) => setName(event.target.value)}
          className={cn(inputClass, 'w-full')}
        />,
      )}

      {ethernet && (
        <div className="flex flex-col gap-3">
          {field(
            'host',
            t('roaster:form.host'),
            textInput(
              'host',
              t('roaster:form.host'),
              host,
              (value) => {
                setHost(value);
                setHostError(null);
              },
              '192.168.1.100',
              () => setHost((value) => normalizeHost(value)),
            ),
            hostError,
          )}
          <div className="grid grid-cols-2 gap-3">
            {field('port', t('roaster:form.port'), numberInput('port', t('roaster:form.port'), port, setPort, presetPortHint))}
            {field('interval', t('roaster:form.samplingInterval'), numberInput('interval', t('roaster:form.samplingInterval'), interval, setIntervalText, presetIntervalHint))}
          </div>
          <div className="flex items-center justify-between gap-3">
            <span className="text-sm text-text-primary">{t('roaster:form.useWireless')}</span>
            <Switch label={t('roaster:form.useWireless')} checked={useWireless} onChange={setUseWireless} />
          </div>
          {useWireless && (
            <>
              {field('wifi', t('roaster:form.wifiAddress'), textInput('wifi', t('roaster:form.wifiAddress'), wifiAddress, setWifiAddress, '192.168.0.254'))}
              <div className="grid grid-cols-2 gap-3">
                {field('wifiPort', t('roaster:form.wifiPort'), numberInput('wifiPort', t('roaster:form.wifiPort'), wifiPort, setWifiPort, '102'))}
                {field(
                  'wifiInterval',
                  t('roaster:form.wifiSamplingInterval'),
                  numberInput('wifiInterval', t('roaster:form.wifiSamplingInterval'), wifiInterval, setWifiInterval, presetIntervalHint),
                )}
              </div>
              <div className="flex items-center justify-between gap-3">
                <span className="text-sm text-text-primary">{t('roaster:form.useExternalAccess')}</span>
                <Switch label={t('roaster:form.useExternalAccess')} checked={useExternal} onChange={setUseExternal} />
              </div>
              {useExternal && (
                <>
                  {field(
                    'external',
                    t('roaster:form.externalAccessIp'),
                    textInput('external', t('roaster:form.externalAccessIp'), externalUrl, setExternalUrl, 'roaster.example.com'),
                  )}
                  <div className="grid grid-cols-2 gap-3">
                    {field('externalPort', t('roaster:form.externalPort'), numberInput('externalPort', t('roaster:form.externalPort'), externalPort, setExternalPort, '102'))}
                    {field(
                      'externalInterval',
                      t('roaster:form.externalSamplingInterval'),
                      numberInput('externalInterval', t('roaster:form.externalSamplingInterval'), externalInterval, setExternalInterval, '1000'),
                    )}
                  </div>
                </>
              )}
            </>
          )}
          <div className="flex flex-wrap items-center gap-3">
            <Button onClick={testConnection} disabled={!canTest}>
              {probing ? t('roaster:form.testingConnection') : t('roaster:form.testConnection')}
            </Button>
            {probe && (
              <ProbeStatusLine
                status={probe.result?.status ?? 'unreachable'}
                latencyMs={probe.result?.latencyMs ?? null}
                detail={probe.result?.detail ?? probe.error ?? null}
              />
            )}
          </div>
        </div>
      )}

      {formError && (
        <p role="alert" className="text-sm text-status-error">
          {formError}
        </p>
      )}

      <div className="flex flex-wrap items-center gap-2 border-t border-border pt-4">
        {roaster && onDelete && (
          <Button variant="danger" onClick={() => setConfirmingDelete(true)}>
            {t('common:delete')}
          </Button>
        )}
        <span className="flex-1" />
        <Button onClick={onClose}>{t('common:cancel')}</Button>
        <Button variant="primary" onClick={save} disabled={saving || !presetId}>
          {saving ? t('common:saving') : t('common:save')}
        </Button>
      </div>

      {confirmingDelete && roaster && onDelete && (
        <div role="alertdialog" aria-label={t('roaster:deleteConfirmTitle')} className="rounded-xl border border-status-error/50 bg-surface p-4">
          <h3 className="font-semibold text-text-primary">{t('roaster:deleteConfirmTitle')}</h3>
          <p className="mt-1 text-sm text-text-secondary">{t('roaster:deleteConfirmation')}</p>
          <p className="mt-1 text-sm font-medium text-text-primary">{roaster.name}</p>
          <p className="mt-1 text-xs text-text-muted">{t('roaster:deleteIrreversible')}</p>
          <div className="mt-3 flex justify-end gap-2">
            <Button onClick={() => setConfirmingDelete(false)}>{t('common:no')}</Button>
            <Button
              variant="danger"
              onClick={async () => {
                try {
                  await onDelete(roaster);
                  onClose();
                } catch (failure) {
                  setConfirmingDelete(false);
                  setFormError(failureText(failure));
                }
              }}
            >
              {t('common:yes')}
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}

function PresetGroup({ title, presets, chosen, onChoose }: { title: string; presets: RoasterPreset[]; chosen: string; onChoose: (preset: RoasterPreset) => void }) {
  return (
    <div className="flex flex-col">
      <div className="px-2 py-1 text-xs font-semibold text-text-muted uppercase">{title}</div>
      {presets.map((preset) => (
        <button
          key={preset.id}
          type="button"
          role="option"
          aria-selected={preset.id === chosen}
          onClick={() => onChoose(preset)}
          className={cn(
            'flex items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm',
            preset.id === chosen ? 'bg-accent/10 text-accent' : 'text-text-primary hover:bg-surface-hover',
          )}
        >
          <ManufacturerLogo manufacturer={preset.manufacturer} size="sm" />
          <span className="min-w-0 flex-1 truncate">{preset.name}</span>
        </button>
      ))}
    </div>
  );
}
