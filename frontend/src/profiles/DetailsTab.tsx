import { useEffect, useState } from 'react';
import { cn } from '../controls/cn';
import { useTranslation } from 'react-i18next';
import { productLabel } from '../batch/products';
import { dbQuery } from '../bindings/database';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import type { ProfileRecord } from '../model/profileRecord';
import { buttonClass, inputClass } from './formStyles';
import { displayToKilograms, kilogramsToDisplay } from '../model/units';
import { expectedEndWeight } from './profileTimes';
import { useActiveProducts } from '../batch/useActiveProducts';
import { useBeans } from './useBeans';
import { roasterName, roasterOfProfile, type LocalRoaster } from './useLocalRoasters';

interface DetailsTabProps {
  profile: ProfileRecord;
  roasters: LocalRoaster[];
  onChange: (patch: Partial<ProfileRecord>) => void;
}

/** "Roast_" and the start time's first 19 characters with T → _ and : → . */
export function roastLabel(startTime: string): string {
  return `Roast_${startTime.slice(0, 19).replace('T', '_').replaceAll(':', '.')}`;
}

const shownWeight = (kg: number | undefined, unit: 'kg' | 'lb') => (kg === undefined ? '' : String(Math.round(kilogramsToDisplay(kg, unit) * 100) / 100));
const entered = (text: string) => (text.trim() === '' || !Number.isFinite(Number(text)) ? undefined : Number(text));

export function DetailsTab({ profile, roasters, onChange }: DetailsTabProps) {
  const { t } = useTranslation();
  const unit = useGeneralSettingsStore((state) => state.weightUnit);
  const [name, setName] = useState(profile.name);
  const [start, setStart] = useState(shownWeight(profile.startWeight, unit));
  const [loss, setLoss] = useState(profile.expectedWeightLoss === undefined ? '' : String(profile.expectedWeightLoss));
  const [end, setEnd] = useState(shownWeight(profile.endWeight, unit));
  const [roasts, setRoasts] = useState<Array<{ id: string; start_time: string }>>([]);
  const [chosenRoast, setChosenRoast] = useState('');
  const products = useActiveProducts();
  // Kept ready in the bean store for the bean choices; this tab shows none.
  useBeans();

  useEffect(() => {
    let ended = false;
    dbQuery<{ id: string; start_time: string }>('SELECT id, start_time FROM roast_sessions WHERE profile_id = ?1 ORDER BY start_time DESC', [profile.id])
      .then((rows) => !ended && setRoasts(rows))
      .catch(() => !ended && setRoasts([]));
    return () => {
      ended = true;
    };
  }, [profile.id]);

  const recomputeEnd = (startKg: number | undefined, lossPercent: number | undefined) => {
    const endKg = expectedEndWeight(startKg, lossPercent);
    if (endKg === undefined) return {};
    setEnd(shownWeight(endKg, unit));
    return { endWeight: endKg };
  };
  const roaster = roasterOfProfile(roasters, profile.roasterId);
  const reference = roasts.find((roast) => roast.id === profile.referenceRoastId);
  const label = 'flex flex-col gap-1 text-sm';

  return (
    <div className="grid grid-cols-2 gap-4">
      <label className={`${label} col-span-2`}>
        {t('profile:details.name')}
        <input className={inputClass} value={name} onChange={(event) => setName(event.target.value)} onBlur={() => name !== profile.name && onChange({ name })} />
      </label>
      <label className={`${label} col-span-2`}>
        {t('profile:details.product')}
        <select
          className={inputClass}
          value={profile.productId ?? ''}
          onChange={(event) => {
            const product = products.find((candidate) => candidate.productId === event.target.value);
            onChange(product ? { productId: product.productId, productName: productLabel(product) } : { productId: undefined, productName: undefined });
          }}
        >
          <option value="">{t('profile:details.selectProduct')}</option>
          {profile.productId && !products.some((product) => product.productId === profile.productId) && <option value={profile.productId}>{profile.productName ?? profile.productId}</option>}
          {products.map((product) => (
            <option key={product.productId} value={product.productId}>
              {productLabel(product)}
            </option>
          ))}
        </select>
      </label>
      <label className={label}>
        {`${t('profile:details.startWeight')} (${unit})`}
        <input
          className={inputClass}
          type="number"
          step="0.01"
          value={start}
          onChange={(event) => setStart(event.target.value)}
          onBlur={() => {
            const value = entered(start);
            const startKg = value === undefined ? undefined : displayToKilograms(value, unit);
            onChange({ startWeight: startKg, ...recomputeEnd(startKg, profile.expectedWeightLoss) });
          }}
        />
      </label>
      <label className={label}>
        {t('profile:details.expectedWeightLoss')}
        <input
          className={inputClass}
          type="number"
          step="0.1"
          value={loss}
          onChange={(event) => setLoss(event.target.value)}
          onBlur={() => {
            const value = entered(loss);
            onChange({ expectedWeightLoss: value, ...recomputeEnd(profile.startWeight, value) });
          }}
        />
      </label>
      <label className={label}>
        {`${t('profile:details.endWeight')} (${unit})`}
        <input
          className={inputClass}
          type="number"
          step="0.01"
          value={end}
          onChange={(event) => setEnd(event.target.value)}
          onBlur={() => {
            const value = entered(end);
            onChange({ endWeight: value === undefined ? undefined : displayToKilograms(value, unit) });
          }}
        />
      </label>
      <label className={label}>
        {t('profile:details.roasterModel')}
        <select className={inputClass} value={roaster?.id ?? ''} onChange={(event) => onChange({ roasterId: event.target.value || undefined })}>
          <option value="">{t('profile:details.selectRoaster')}</option>
          {roasters.map((candidate) => (
            <option key={candidate.id} value={candidate.id}>
              {roasterName(candidate)}
            </option>
          ))}
        </select>
      </label>
      <div className={`${label} col-span-2`}>
        {t('profile:details.referenceRoast')}
        <div className="flex gap-2">
          <select className={inputClass} aria-label={t('profile:details.referenceRoast')} value={chosenRoast || reference?.id || ''} onChange={(event) => setChosenRoast(event.target.value)}>
            <option value="">{t('profile:details.selectRoast')}</option>
            {roasts.map((roast) => (
              <option key={roast.id} value={roast.id}>
                {roastLabel(roast.start_time)}
              </option>
            ))}
          </select>
          <button type="button" className={cn(buttonClass.secondary, 'shrink-0')} disabled={chosenRoast === ''} onClick={() => onChange({ referenceRoastId: chosenRoast })}>
            {t('profile:details.useAsReference')}
          </button>
          <button
            type="button"
            className={cn(buttonClass.secondary, 'shrink-0')}
            onClick={() => {
              setChosenRoast('');
              onChange({ referenceRoastId: undefined });
            }}
          >
            {t('profile:details.revertToOriginal')}
          </button>
        </div>
      </div>
      <div className={`${label} col-span-2`}>
        {t('profile:details.drumSpeedUnit')}
        <div className="flex items-center gap-2">
          <span className="rounded bg-surface-hover px-2 py-1">{`${t('profile:details.currentUnit')}: ${profile.useRpm ? 'RPM' : 'Hz'}`}</span>
          <button type="button" className={buttonClass.secondary} disabled={profile.useRpm}>
            {t('profile:details.convertToRpm')}
          </button>
          <button type="button" className={buttonClass.secondary} disabled={!profile.useRpm}>
            {t('profile:details.convertToHz')}
          </button>
        </div>
      </div>
    </div>
  );
}
