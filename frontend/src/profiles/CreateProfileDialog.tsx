import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { productLabel } from '../batch/products';
import { failureText } from '../bindings/failure';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { newProfileDefaults, type ProfileRecord } from '../model/profileRecord';
import { Modal } from '../controls/Modal';
import { buttonClass, inputClass } from './formStyles';
import { createProfile } from './profileOperations';
import { displayToKilograms } from '../model/units';
import { expectedEndWeight } from './profileTimes';
import { useActiveProducts } from '../batch/useActiveProducts';
import { roasterName, type LocalRoaster } from './useLocalRoasters';

interface CreateProfileDialogProps {
  roasters: LocalRoaster[];
  onClose: () => void;
  onCreated: (profile: ProfileRecord) => void;
}

const optionalNumber = (text: string) => (text.trim() === '' || !Number.isFinite(Number(text)) ? undefined : Number(text));

export function CreateProfileDialog({ roasters, onClose, onCreated }: CreateProfileDialogProps) {
  const { t } = useTranslation();
  const unit = useGeneralSettingsStore((state) => state.weightUnit);
  const [name, setName] = useState('');
  const [startWeight, setStartWeight] = useState('');
  const [loss, setLoss] = useState('');
  const [productId, setProductId] = useState('');
  const products = useActiveProducts();
  const [roasterId, setRoasterId] = useState('');
  const [useRpm, setUseRpm] = useState(false);
  const [description, setDescription] = useState('');
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const endWeight = expectedEndWeight(optionalNumber(startWeight), optionalNumber(loss));

  const create = async () => {
    if (name.trim() === '' || creating) return;
    setCreating(true);
    setError(null);
    try {
      const start = optionalNumber(startWeight);
      const product = products.find((candidate) => candidate.productId === productId);
      const profile = await createProfile({
        ...newProfileDefaults(),
        name: name.trim(),
        description: description.trim(),
        productId: product?.productId,
        productName: product ? productLabel(product) : undefined,
        roasterId: roasterId || undefined,
        startWeight: start === undefined ? undefined : displayToKilograms(start, unit),
        endWeight: endWeight === undefined ? undefined : displayToKilograms(endWeight, unit),
        expectedWeightLoss: optionalNumber(loss),
        useRpm,
      });
      onCreated(profile);
    } catch (caught) {
      console.warn('[CreateProfileDialog] create error:', failureText(caught));
      setError(failureText(caught));
    } finally {
      setCreating(false);
    }
  };

  const field = 'flex flex-col gap-1';
  return (
    <Modal
      title={t('profile:create.title')}
      onClose={onClose}
      actions={
        <>
          <button type="button" className={buttonClass.secondary} onClick={onClose}>
            {t('common:cancel')}
          </button>
          <button type="button" className={buttonClass.primary} disabled={name.trim() === '' || creating} onClick={create}>
            {creating ? t('profile:create.creating') : t('profile:create.createProfile')}
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        {error && <p className="rounded bg-status-error/15 px-3 py-2 text-status-error">{error}</p>}
        <label className={field}>
          {t('profile:create.profileName')}
          <input className={inputClass} value={name} placeholder={t('profile:create.profileNamePlaceholder')} onChange={(event) => setName(event.target.value)} autoFocus />
        </label>
        <label className={field}>
          {t('profile:details.product')}
          <select className={inputClass} value={productId} onChange={(event) => setProductId(event.target.value)}>
            <option value="">{t('profile:details.selectProduct')}</option>
            {products.map((product) => (
              <option key={product.productId} value={product.productId}>
                {productLabel(product)}
              </option>
            ))}
          </select>
        </label>
        <div className="grid grid-cols-2 gap-3">
          <label className={field}>
            {`${t('profile:create.startWeight')} (${unit})`}
            <input className={inputClass} type="number" step="0.01" placeholder={`0.00 ${unit}`} value={startWeight} onChange={(event) => setStartWeight(event.target.value)} />
          </label>
          <label className={field}>
            {t('profile:create.expectedWeightLoss')}
            <input className={inputClass} type="number" step="0.1" placeholder={t('profile:create.expectedWeightLossPlaceholder')} value={loss} onChange={(event) => setLoss(event.target.value)} />
          </label>
        </div>
        <label className={field}>
          {t('profile:details.endWeight')}
          <input className={inputClass} readOnly value={endWeight === undefined ? '' : `${endWeight} ${unit}`} />
        </label>
        <label className={field}>
          {t('profile:create.roaster')}
          <select className={inputClass} value={roasterId} onChange={(event) => setRoasterId(event.target.value)}>
            <option value="">{t('profile:create.selectRoaster')}</option>
            {roasters.map((roaster) => (
              <option key={roaster.id} value={roaster.id}>
                {roasterName(roaster)}
              </option>
            ))}
          </select>
        </label>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={useRpm} onChange={(event) => setUseRpm(event.target.checked)} />
          {t('profile:create.useRpm')}
        </label>
        <label className={field}>
          {t('profile:create.description')}
          <textarea className={inputClass} rows={3} placeholder={t('profile:create.descriptionPlaceholder')} value={description} onChange={(event) => setDescription(event.target.value)} />
        </label>
      </div>
    </Modal>
  );
}
