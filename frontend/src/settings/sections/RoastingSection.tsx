import { useTranslation } from 'react-i18next';
import { useGeneralSettingsStore, type PhaseRange, type PlaybackMode } from '../../stores/generalSettingsStore';
import { Card, ColorPicker, NumberField, RangeSlider, Row, SectionHeader, Select, SwitchRow } from '../../controls/formControls';
import { applyGeneral, applySettled } from '../saveRules';

const ROR_PERIODS = Array.from({ length: 31 }, (_, seconds) => `${seconds}s`);
const range = (count: number) => Array.from({ length: count }, (_, n) => String(n));
const PHASES = ['dryingPhase', 'maillardPhase', 'developmentPhase'] as const;
const PHASE_LABEL = { dryingPhase: 'drying', maillardPhase: 'maillard', developmentPhase: 'development' } as const;

export function RoastingSection() {
  const { t } = useTranslation();
  const s = useGeneralSettingsStore();
  const sw = (key: 'autoSaveSession' | 'resetSetpointsOnLoad' | 'startDelayEnabled' | 'resetSetpointsOnComplete' | 'showProfilePreviewOnLoad' | 'softwareBeanRor' | 'airRorEnabled', labelKey: string) => (
    <SwitchRow
      label={t(`settings:${labelKey}`)}
      description={t(`settings:${labelKey}Desc`, { defaultValue: '' }) || undefined}
      checked={s[key]}
      onChange={(on) => applyGeneral({ [key]: on })}
    />
  );
  const setPhase = (key: (typeof PHASES)[number], patch: Partial<PhaseRange>) => applyGeneral({ [key]: { ...s[key], ...patch } });

  return (
    <div className="flex flex-col gap-4 p-6">
      <SectionHeader title={t('settings:roasting.title')} />
      <Card title={t('settings:general.roasting.title')}>
        {sw('autoSaveSession', 'general.autoSaveSession')}
        {sw('resetSetpointsOnLoad', 'general.roasting.resetSetpointsOnLoad')}
        {sw('startDelayEnabled', 'general.roasting.startDelayEnabled')}
        {s.startDelayEnabled && (
          <Row label={t('settings:general.roasting.startDelaySeconds')}>
            <NumberField
              label={t('settings:general.roasting.startDelaySeconds')}
              value={s.startDelaySeconds}
              min={0}
              max={600}
              suffix="s"
              onCommit={(value) => value !== undefined && applyGeneral({ startDelaySeconds: value })}
            />
          </Row>
        )}
        <Row label={t('settings:general.roasting.defaultPlaybackMode')} description={t('settings:general.roasting.defaultPlaybackModeDesc')}>
          <Select<PlaybackMode>
            label={t('settings:general.roasting.defaultPlaybackMode')}
            value={s.defaultPlaybackMode}
            options={[
              { value: 'playback', label: t('settings:general.roasting.playback') },
              { value: 'record', label: t('settings:general.roasting.record') },
              { value: 'manual', label: t('settings:general.roasting.manual') },
            ]}
            onChange={(defaultPlaybackMode) => applyGeneral({ defaultPlaybackMode })}
          />
        </Row>
        {sw('resetSetpointsOnComplete', 'general.roasting.resetSetpointsOnComplete')}
        {sw('showProfilePreviewOnLoad', 'general.roasting.showProfilePreviewOnLoad')}
        {sw('softwareBeanRor', 'general.roasting.softwareBeanRor')}
        {sw('airRorEnabled', 'general.roasting.airRorEnabled')}
        <Row label={t('settings:general.roasting.rorPeriod')}>
          <Select
            label={t('settings:general.roasting.rorPeriod')}
            value={s.rorPeriod}
            options={ROR_PERIODS.map((value) => ({ value, label: value }))}
            onChange={(rorPeriod) => applyGeneral({ rorPeriod })}
          />
        </Row>
      </Card>

      <Card title={t('settings:general.filter.title')}>
        <Row label={t('settings:general.filter.duplicateInterpolation')} description={t('settings:general.filter.duplicateInterpolationDesc')}>
          <RangeSlider
            label={t('settings:general.filter.duplicateInterpolation')}
            value={s.duplicateInterpolation}
            min={0}
            max={1}
            step={0.1}
            format={(value) => `${value.toFixed(1)}°C`}
            onChange={(duplicateInterpolation) => applySettled({ duplicateInterpolation })}
          />
        </Row>
        <Row label={t('settings:general.filter.spikeFilter')} description={t('settings:general.filter.spikeFilterDesc')}>
          <Select
            label={t('settings:general.filter.spikeFilter')}
            value={String(s.spikeFilterLevel)}
            options={range(6).map((value) => ({ value, label: value }))}
            onChange={(value) => applyGeneral({ spikeFilterLevel: Number(value) })}
          />
        </Row>
        <Row label={t('settings:general.filter.baseSmoothWindow')} description={t('settings:general.filter.baseSmoothWindowDesc')}>
          <Select
            label={t('settings:general.filter.baseSmoothWindow')}
            value={String(s.baseSmoothWindow)}
            options={range(21).map((value) => ({ value, label: value }))}
            onChange={(value) => applyGeneral({ baseSmoothWindow: Number(value) })}
          />
        </Row>
      </Card>

      <Card title={t('settings:general.phases.title')}>
        <table className="w-full text-sm">
          <thead className="text-xs text-text-muted">
            <tr>
              <th />
              <th className="py-1 text-left font-medium">{t('settings:general.phases.min')}</th>
              <th className="py-1 text-left font-medium">{t('settings:general.phases.max')}</th>
              <th className="py-1 text-left font-medium">{t('settings:general.phases.color')}</th>
            </tr>
          </thead>
          <tbody>
            {PHASES.map((key) => {
              const label = t(`settings:general.phases.${PHASE_LABEL[key]}`);
              return (
                <tr key={key} className="border-t border-border">
                  <td className="py-2 pr-2 text-text-primary">{label}</td>
                  <td className="py-2 pr-2">
                    <NumberField
                      label={`${label} ${t('settings:general.phases.min')}`}
                      value={s[key].min}
                      min={-50}
                      max={400}
                      suffix="°C"
                      className="w-20"
                      onCommit={(min) => min !== undefined && setPhase(key, { min })}
                    />
                  </td>
                  <td className="py-2 pr-2">
                    <NumberField
                      label={`${label} ${t('settings:general.phases.max')}`}
                      value={s[key].max}
                      min={-50}
                      max={400}
                      suffix="°C"
                      className="w-20"
                      onCommit={(max) => max !== undefined && setPhase(key, { max })}
                    />
                  </td>
                  <td className="py-2">
                    <ColorPicker label={`${label} ${t('settings:general.phases.color')}`} value={s[key].color} onChange={(color) => applySettled({ [key]: { ...s[key], color } })} />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </Card>
    </div>
  );
}
