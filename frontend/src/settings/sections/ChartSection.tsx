import { useTranslation } from 'react-i18next';
import { temperatureSymbol } from '../../model/units';
import type { AxisSetting, BackgroundSwitch, ColorKey } from '../../model/chartConfig';
import { useBackgroundImport } from '../../roasting/useCurveImports';
import { useBackgroundCurveStore } from '../../stores/backgroundCurveStore';
import { useChartSettingsStore } from '../../stores/chartSettingsStore';
import { useGeneralSettingsStore } from '../../stores/generalSettingsStore';
import { Button, Card, ColorPicker, NumberField, RangeSlider, Row, SectionHeader, Select, SwitchRow } from '../../controls/formControls';
import { useDebouncedSave } from '../saveRules';

/** Seconds as two-digit minutes and seconds, with a leading minus before zero. */
export function timeText(seconds: number): string {
  const sign = seconds < 0 ? '-' : '';
  const whole = Math.abs(seconds);
  return `${sign}${String(Math.floor(whole / 60)).padStart(2, '0')}:${String(whole % 60).padStart(2, '0')}`;
}
const steps = (from: number, to: number) => Array.from({ length: (to - from) / 30 + 1 }, (_, i) => timeText(from + i * 30));
const TIME_MIN = steps(-60, 150);
const TIME_MAX = steps(330, 2070);
const TIME_STEP = steps(30, 300);

const COLOR_KEYS: ColorKey[] = [
  'air', 'airSetpoint', 'beans', 'beansIr', 'airRor', 'crack', 'note', 'power',
  'powerSetpoint', 'pressure', 'pressureSetpoint', 'ror', 'speed', 'startEnd', 'stirrerTemperature', 'turningPoint',
];
const BACKGROUND_SERIES: { key: BackgroundSwitch | 'events'; label: string }[] = [
  { key: 'bt', label: 'BT' },
  { key: 'et', label: 'ET' },
  { key: 'btRor', label: 'settings:general.background.btRor' },
  { key: 'etRor', label: 'settings:general.background.etRor' },
  { key: 'power', label: 'settings:general.background.power' },
  { key: 'fan', label: 'settings:general.background.fan' },
  { key: 'damper', label: 'settings:general.background.damper' },
  { key: 'drum', label: 'settings:general.background.drum' },
  { key: 'events', label: 'settings:general.background.events' },
];

export function ChartSection() {
  const { t } = useTranslation();
  const chart = useChartSettingsStore();
  const background = useBackgroundCurveStore();
  const unit = useGeneralSettingsStore((state) => state.temperatureUnit);
  const { importBackground } = useBackgroundImport();
  useDebouncedSave([useChartSettingsStore, useBackgroundCurveStore]);

  const axisFields = (label: string, axis: AxisSetting, set: (partial: Partial<AxisSetting>) => void) => (
    <Row label={label}>
      {(['min', 'max', 'step'] as const).map((key) => (
        <NumberField
          key={key}
          label={`${label} ${t(`chart:axes.${key}`)}`}
          value={axis[key]}
          // A step of zero or less would never end the axis.
          min={key === 'step' ? Number.MIN_VALUE : undefined}
          className="w-16"
          onCommit={(value) => value !== undefined && set({ [key]: value })}
        />
      ))}
    </Row>
  );
  const timeSelect = (key: 'min' | 'max' | 'step', options: string[]) => (
    <Select
      label={`${t('chart:axes.timeAxis')} ${t(`chart:axes.${key}`)}`}
      value={chart.timeAxis[key]}
      options={options.map((value) => ({ value, label: value }))}
      onChange={(value) => chart.setTimeAxis({ [key]: value })}
    />
  );

  return (
    <div className="flex flex-col gap-4 p-6">
      <SectionHeader title={t('chart:title')} />
      <Card title={t('chart:axes.title')}>
        <Row label={t('chart:axes.timeAxis')}>
          {timeSelect('min', TIME_MIN)}
          {timeSelect('max', TIME_MAX)}
          {timeSelect('step', TIME_STEP)}
        </Row>
        {axisFields(`${t('chart:axes.measurementAxis')} (${temperatureSymbol(unit)})`, chart.measurementAxis, chart.setMeasurementAxis)}
        {axisFields(t('chart:axes.rorAxis'), chart.rorAxis, chart.setRorAxis)}
      </Card>

      <Card title={t('chart:appearance.title')}>
        <Row label={t('chart:appearance.lineWidth')} description={t('chart:appearance.lineWidthDesc')}>
          <RangeSlider
            label={t('chart:appearance.lineWidth')}
            value={chart.appearance.lineWidth}
            min={0.1}
            max={3}
            step={0.1}
            format={(value) => value.toFixed(1)}
            onChange={(lineWidth) => chart.setAppearance({ lineWidth })}
          />
        </Row>
        {(['colorGradients', 'roastphaseBar', 'roastphaseBarText', 'phaseBackground', 'splitChart'] as const).map((key) => (
          <SwitchRow key={key} label={t(`chart:appearance.${key}`)} checked={chart.appearance[key]} onChange={(on) => chart.setAppearance({ [key]: on })} />
        ))}
      </Card>

      <Card title={t('settings:general.background.title')}>
        <SwitchRow
          label={t('settings:general.background.visible')}
          description={t('settings:general.background.visibleDesc')}
          checked={background.isVisible}
          onChange={background.toggleVisibility}
        />
        <div className="py-2.5">
          <p className="text-sm text-text-primary">{t('settings:general.background.series')}</p>
          <p className="mt-0.5 text-xs text-text-muted">{t('settings:general.background.seriesDesc')}</p>
          <div className="mt-2 grid grid-cols-3 gap-x-4 gap-y-1.5">
            {BACKGROUND_SERIES.map(({ key, label }) => (
              <label key={key} className="flex items-center gap-2 text-sm text-text-primary">
                <input
                  type="checkbox"
                  className="accent-accent"
                  checked={background.series[key]}
                  onChange={(event) => background.setSeries(key, event.target.checked)}
                />
                {label.includes(':') ? t(label) : label}
              </label>
            ))}
          </div>
        </div>
        <Row label={t('settings:general.background.opacity')} description={t('settings:general.background.opacityDesc')}>
          <RangeSlider
            label={t('settings:general.background.opacity')}
            value={background.opacity}
            min={0.1}
            max={1}
            step={0.1}
            format={(value) => value.toFixed(1)}
            onChange={background.setOpacity}
          />
        </Row>
        <Row label={t('settings:general.background.file')} description={background.curve?.name ?? t('settings:general.background.noFile')}>
          <Button onClick={() => void importBackground()}>{t('settings:general.background.import')}</Button>
          {background.curve && <Button onClick={background.removeCurve}>{t('settings:general.background.remove')}</Button>}
        </Row>
        <p className="pt-2 text-xs text-text-muted">{t('settings:general.background.shortcut')}</p>
      </Card>

      <Card title={t('chart:colours.title')}>
        <div className="grid grid-cols-2 gap-x-6">
          {COLOR_KEYS.map((key) => (
            <div key={key} className="flex items-center justify-between gap-2 py-1.5">
              <span className="truncate text-sm text-text-primary">{t(`chart:colours.${key}`)}</span>
              <ColorPicker label={t(`chart:colours.${key}`)} value={chart.colors[key]} onChange={(value) => chart.setColor(key, value)} />
            </div>
          ))}
        </div>
        <div className="pt-3">
          <Button onClick={chart.resetColors}>{t('chart:colours.reset')}</Button>
        </div>
      </Card>
    </div>
  );
}
