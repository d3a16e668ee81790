import { useTranslation } from 'react-i18next';
import { cn } from '../../controls/cn';
import { fromDisplayTemp, temperatureSymbol, toDisplayDelta, toDisplayTemp } from '../../model/units';
import type { AutoDetectSwitches, DetectionSettings } from '../../model/eventDetection';
import { useEventStore } from '../../stores/eventStore';
import { useGeneralSettingsStore } from '../../stores/generalSettingsStore';
import { Button, Card, NumberField, Row, SectionHeader, SwitchRow } from '../../controls/formControls';
import { applyGeneral, useDebouncedSave } from '../saveRules';

const oneDecimal = (value: number) => value.toFixed(1);

export function AutomationSection() {
  const { t } = useTranslation();
  const settings = useEventStore((state) => state.settings);
  const updateSettings = useEventStore((state) => state.updateSettings);
  const updateAutoDetect = useEventStore((state) => state.updateAutoDetect);
  const resetSettings = useEventStore((state) => state.resetSettings);
  const general = useGeneralSettingsStore();
  const unit = general.temperatureUnit;
  const symbol = temperatureSymbol(unit);
  useDebouncedSave([useEventStore]);

  const switchRow = (key: keyof AutoDetectSwitches, labelKey: string) => (
    <SwitchRow
      label={t(`settings:events.autoDetect.${labelKey}`)}
      description={t(`settings:events.autoDetect.${labelKey}Desc`)}
      checked={settings.autoDetect[key]}
      onChange={(on) => updateAutoDetect({ [key]: on })}
    />
  );
  // Absolute temperatures convert with the offset, differences by the factor only.
  const temperatureRow = (key: 'yellowTemp' | 'fcTemp' | 'scTemp', labelKey: string) => (
    <Row label={t(`settings:events.autoDetect.${labelKey}`)}>
      <NumberField
        label={t(`settings:events.autoDetect.${labelKey}`)}
        value={toDisplayTemp(settings[key], unit)}
        format={oneDecimal}
        suffix={symbol}
        onCommit={(value) => value !== undefined && updateSettings({ [key]: fromDisplayTemp(value, unit) })}
      />
    </Row>
  );
  const deltaRow = (key: 'chargeDropDelta' | 'dropDropDelta', labelKey: string) => (
    <Row label={t(`settings:events.autoDetect.${labelKey}`)}>
      <NumberField
        label={t(`settings:events.autoDetect.${labelKey}`)}
        value={toDisplayDelta(settings[key], unit)}
        format={oneDecimal}
        suffix={symbol}
        min={0}
        onCommit={(value) => value !== undefined && updateSettings({ [key]: unit === 'fahrenheit' ? (value * 5) / 9 : value })}
      />
    </Row>
  );
  const reference = (value: DetectionSettings['referenceTemp'], label: string) => (
    <button
      type="button"
      aria-pressed={settings.referenceTemp === value}
      onClick={() => updateSettings({ referenceTemp: value })}
      className={cn(
        'rounded-md px-4 py-1.5 text-sm font-medium',
        settings.referenceTemp === value ? 'bg-accent text-white' : 'border border-border text-text-secondary hover:text-text-primary',
      )}
    >
      {label}
    </button>
  );

  return (
    <div className="flex flex-col gap-4 p-6">
      <SectionHeader title={t('settings:automation.title')}>
        <Button onClick={resetSettings}>{t('settings:events.reset')}</Button>
      </SectionHeader>
      <Card title={t('settings:events.referenceTemp.title')}>
        <Row label={t('settings:events.referenceTemp.label')} description={t('settings:events.referenceTemp.desc')}>
          {reference('bt', 'BT')}
          {reference('et', 'ET')}
        </Row>
      </Card>
      <Card title={t('settings:automation.eventDetection.title')}>
        {switchRow('charge', 'charge')}
        {settings.autoDetect.charge && deltaRow('chargeDropDelta', 'chargeDelta')}
        {switchRow('tp', 'tp')}
        {settings.autoDetect.tp && (
          <Row label={t('settings:events.autoDetect.tpRisingCount')}>
            <NumberField
              label={t('settings:events.autoDetect.tpRisingCount')}
              value={settings.tpRisingCount}
              min={1}
              max={20}
              integer
              onCommit={(value) => value !== undefined && updateSettings({ tpRisingCount: value })}
            />
          </Row>
        )}
        {switchRow('yellow', 'yellow')}
        {settings.autoDetect.yellow && temperatureRow('yellowTemp', 'yellowTemp')}
        {switchRow('fc', 'fc')}
        {settings.autoDetect.fc && temperatureRow('fcTemp', 'fcTemp')}
        {switchRow('sc', 'sc')}
        {settings.autoDetect.sc && temperatureRow('scTemp', 'scTemp')}
      </Card>
      <Card title={t('settings:automation.discharge.title')}>
        <SwitchRow
          label={t('settings:general.automation.dischargeDetection')}
          description={t('settings:general.automation.dischargeDetectionDesc')}
          beta
          checked={general.dischargeDetectionEnabled}
          onChange={(dischargeDetectionEnabled) => applyGeneral({ dischargeDetectionEnabled })}
        />
        {general.dischargeDetectionEnabled && (
          <Row label={t('settings:general.automation.dischargeCountdown')}>
            <NumberField
              label={t('settings:general.automation.dischargeCountdown')}
              value={general.dischargeDetectionCountdown}
              min={0}
              max={600}
              suffix="s"
              onCommit={(value) => value !== undefined && applyGeneral({ dischargeDetectionCountdown: value })}
            />
          </Row>
        )}
        {switchRow('drop', 'drop')}
        {settings.autoDetect.drop && deltaRow('dropDropDelta', 'dropDelta')}
      </Card>
    </div>
  );
}
