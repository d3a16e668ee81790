import { useEffect, useState } from 'react';
import { cn } from '../controls/cn';
import { useTranslation } from 'react-i18next';
import { fetchPresetById } from '../cloud/presetSync';
import type { SetpointCurves } from '../model/interpolateSetpoint';
import { buttonClass, inputClass } from './formStyles';
import { addSetpoint, clampToRange, removeSetpoint, updateSetpoint } from './profileEditing';
import { presetControls, setpointCategories, type PresetControls, type SetpointCategory } from './profileRoaster';
import { formatRoundedClock } from '../model/timeText';
import { parseClock } from './profileTimes';
import type { LocalRoaster } from './useLocalRoasters';

interface SetpointsTabProps {
  roaster: LocalRoaster | undefined;
  setpoints: SetpointCurves;
  onChange: (setpoints: SetpointCurves) => void;
}

/** The preset control map of the roaster, fetched again whenever the roaster changes; null while it is fetched. */
function usePresetControls(roaster: LocalRoaster | undefined): PresetControls | null {
  const [controls, setControls] = useState<{ roaster: LocalRoaster | undefined; controls: PresetControls } | null>(null);
  useEffect(() => {
    let ended = false;
    void presetControls(roaster, fetchPresetById).then((found) => !ended && setControls({ roaster, controls: found }));
    return () => {
      ended = true;
    };
  }, [roaster]);
  return controls && controls.roaster === roaster ? controls.controls : null;
}

const EXPLANATION = { noRoaster: 'setpoints.selectRoasterFirst', noPreset: 'setpoints.noPreset', preset: 'setpoints.noControlCommands' } as const;

export function SetpointsTab({ roaster, setpoints, onChange }: SetpointsTabProps) {
  const { t, i18n } = useTranslation();
  const controls = usePresetControls(roaster);
  if (controls === null) return <p className="text-text-secondary">{t('common:loading')}</p>;
  const categories = setpointCategories(controls.kind === 'preset' ? controls.map : undefined, (key) => (i18n.exists(`profile:${key}`) ? t(`profile:${key}`) : key));
  // The curves the profile already has stay as they are and are saved unchanged.
  if (categories.length === 0) return <p className="text-text-secondary">{t(`profile:${EXPLANATION[controls.kind]}`)}</p>;
  return (
    <div className="flex flex-col gap-2">
      {categories.map((category) => (
        <CategoryRow key={category.key} category={category} points={setpoints[category.key] ?? []} onChange={(points) => onChange({ ...setpoints, [category.key]: points })} setpoints={setpoints} />
      ))}
    </div>
  );
}

function CategoryRow({ category, points, setpoints, onChange }: { category: SetpointCategory; points: SetpointCurves[string]; setpoints: SetpointCurves; onChange: (points: SetpointCurves[string]) => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [time, setTime] = useState('0:00');
  const [value, setValue] = useState('');
  const add = () => {
    const seconds = parseClock(time);
    const number = Number(value);
    if (seconds === undefined || value.trim() === '' || !Number.isFinite(number)) return;
    onChange(addSetpoint(setpoints, category.key, { time: seconds, value: clampToRange(number, category.min, category.max) })[category.key]);
    setTime(formatRoundedClock(seconds + 30));
    setValue('');
  };
  const placeholder = category.min !== undefined && category.max !== undefined ? `${category.min} ~ ${category.max}` : category.unit;
  return (
    <div className="rounded-lg border border-border">
      <button type="button" className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="h-2.5 w-2.5 rounded-full" style={{ background: category.colour }} />
        <span className="font-medium">{category.label}</span>
        {category.unit && <span className="text-text-secondary">{`(${category.unit})`}</span>}
        {points.length > 0 && <span className="ml-auto rounded bg-surface-hover px-1.5 text-xs">{points.length}</span>}
      </button>
      {open && (
        <div className="border-t border-border px-3 py-2">
          <table className="w-full text-sm">
            <thead className="text-text-secondary">
              <tr>
                <th className="w-26 py-1 text-left font-medium">{t('profile:setpointTable.time')}</th>
                <th className="py-1 text-left font-medium">{t('profile:setpointTable.value')}</th>
                <th className="w-8" />
              </tr>
            </thead>
            <tbody>
              {points.map((point) => (
                <tr key={point.time}>
                  <td className="py-1">
                    <EditableCell
                      label={t('profile:setpointTable.time')}
                      text={formatRoundedClock(point.time)}
                      onCommit={(text) => {
                        const seconds = parseClock(text);
                        if (seconds !== undefined) onChange(updateSetpoint(setpoints, category.key, point.time, { time: seconds, value: point.value })[category.key]);
                      }}
                    />
                  </td>
                  <td className="py-1">
                    <EditableCell
                      label={t('profile:setpointTable.value')}
                      text={`${point.value}`}
                      suffix={category.unit}
                      onCommit={(text) => {
                        const number = Number(text);
                        if (text.trim() !== '' && Number.isFinite(number))
                          onChange(updateSetpoint(setpoints, category.key, point.time, { time: point.time, value: clampToRange(number, category.min, category.max) })[category.key]);
                      }}
                    />
                  </td>
                  <td>
                    <button type="button" className={buttonClass.ghost} aria-label={t('common:delete')} title={t('common:delete')} onClick={() => onChange(removeSetpoint(setpoints, category.key, point.time)[category.key])}>
                      {'✕'}
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          <div className="mt-2 flex items-center gap-2">
            <input className={cn(inputClass, 'w-24')} aria-label={t('profile:setpointTable.time')} placeholder="MM:SS" value={time} onChange={(event) => setTime(event.target.value)} />
            <input
              className={cn(inputClass, 'w-32')}
              aria-label={t('profile:setpointTable.value')}
              type="number"
              step={category.step}
              placeholder={placeholder}
              value={value}
              onChange={(event) => setValue(event.target.value)}
              onKeyDown={(event) => event.key === 'Enter' && add()}
            />
            <button type="button" className={buttonClass.primary} onClick={add}>
              {t('profile:events.addNote')}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

function EditableCell({ label, text, suffix, onCommit }: { label: string; text: string; suffix?: string; onCommit: (text: string) => void }) {
  const [editing, setEditing] = useState<string | null>(null);
  if (editing === null)
    return (
      <button type="button" className="rounded px-1 hover:bg-surface-hover" onClick={() => setEditing(text)}>
        {suffix ? `${text} ${suffix}` : text}
      </button>
    );
  const commit = () => {
    if (editing !== text) onCommit(editing);
    setEditing(null);
  };
  return (
    <input
      className={cn(inputClass, 'w-24 py-0.5')}
      aria-label={label}
      value={editing}
      autoFocus
      onChange={(event) => setEditing(event.target.value)}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === 'Enter') commit();
        if (event.key === 'Escape') setEditing(null);
      }}
    />
  );
}
