// The side panel beside the chart: the roast's log data with its save
// button, the profile's triggers, the roaster's switches.

import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { cn } from '../controls/cn';
import { CompactSwitchButtons } from './SwitchControls';
import { productLabel, type Product } from '../batch/products';
import { useActiveProducts } from '../batch/useActiveProducts';
import { useAutomationStore } from '../stores/automationStore';
import { useBackgroundCurveStore } from '../stores/backgroundCurveStore';
import { useConnectionStore } from '../stores/connectionStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { useProfileStore } from '../stores/profileStore';
import { useReferenceCurveStore } from '../stores/referenceCurveStore';
import { TriggerList } from './TriggerList';
import type { LogData } from './useLogData';

type Tab = 'info' | 'triggers' | 'controls';
const TABS: Array<{ tab: Tab; key: string }> = [
  { tab: 'info', key: 'roasting:sidebar.info' },
  { tab: 'triggers', key: 'roasting:sidebar.triggers' },
  { tab: 'controls', key: 'roasting:sidebar.roasterControls' },
];

export interface RoastingSidePanelProps {
  logData: LogData;
  onLogDataChange: (data: LogData) => void;
  onSave: () => void;
  canSave: boolean;
  onProfileSelect: (profileId: string) => void;
}

export function RoastingSidePanel(props: RoastingSidePanelProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>('info');
  // Read once for the panel, not again on every return to the info tab.
  const products = useActiveProducts();
  return (
    <section className="flex w-64 shrink-0 flex-col overflow-hidden rounded-lg border border-border bg-surface" data-testid="side-panel">
      <div className="flex gap-1 border-b border-border p-1" role="tablist">
        {TABS.map(({ tab: id, key }) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={cn('min-w-0 flex-1 rounded px-1 py-1 text-[11px] leading-tight', tab === id ? 'bg-accent text-white' : 'text-text-secondary hover:bg-surface-hover')}
            onClick={() => setTab(id)}
          >
            {t(key)}
          </button>
        ))}
      </div>
      <div className="scrollbar-hidden min-h-0 flex-1 overflow-y-auto">
        {tab === 'info' && <LogPanel {...props} products={products} />}
        {tab === 'triggers' && <TriggerList />}
        {tab === 'controls' && <CompactSwitchButtons />}
      </div>
    </section>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex flex-col gap-0.5 text-xs text-text-secondary">
      {label}
      {children}
    </label>
  );
}

const INPUT = 'w-full min-w-0 rounded border border-border bg-input-bg px-2 py-1 text-sm text-text-primary';

export function LogPanel({ logData, onLogDataChange, onSave, canSave, onProfileSelect, products }: RoastingSidePanelProps & { products: Product[] }) {
  const { t } = useTranslation();
  const weightUnit = useGeneralSettingsStore((s) => s.weightUnit) ?? 'g';
  const roaster = useConnectionStore((s) => s.activeRoaster);
  const profiles = useProfileStore((s) => s.profiles);
  const loadedProfileId = useAutomationStore((s) => s.loadedProfile?.id ?? '');
  const background = useBackgroundCurveStore((s) => s.curve?.name ?? null);
  const removeBackground = useBackgroundCurveStore((s) => s.removeCurve);
  const referenceName = useReferenceCurveStore((s) => s.referenceCurve?.name ?? null);
  const curveName = background ?? referenceName;
  const model = roaster ? `${String(roaster.manufacturer ?? '')} ${String(roaster.model ?? '')}`.trim() || '-' : '-';
  const set = (field: keyof LogData) => (e: { target: { value: string } }) => onLogDataChange({ ...logData, [field]: e.target.value });

  return (
    <div className="flex flex-col gap-2 p-2">
      <Field label={t('roasting:sidebar.logName')}>
        <input className={INPUT} value={logData.name} onChange={set('name')} />
      </Field>
      {(['chargeWeight', 'dropWeight'] as const).map((field) => (
        <Field key={field} label={t(`roasting:sidebar.${field}`)}>
          <span className="flex items-center gap-1">
            <input className={INPUT} type="number" step="0.01" placeholder="0.00" value={logData[field]} onChange={set(field)} />
            <span className="text-text-muted">{weightUnit}</span>
          </span>
        </Field>
      ))}
      <Field label={t('roasting:sidebar.roasterModel')}>
        <span className="truncate py-1 text-sm text-text-primary">{model}</span>
      </Field>
      <Field label={t('roasting:sidebar.operator')}>
        <input className={INPUT} value={logData.operator} onChange={set('operator')} />
      </Field>
      <Field label={t('roasting:sidebar.profile')}>
        <select className={INPUT} value={loadedProfileId} onChange={(e) => onProfileSelect(e.target.value)}>
          <option value="">{t('roasting:sidebar.noSelection')}</option>
          {profiles.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
      </Field>
      <Field label={t('roasting:sidebar.background')}>
        <span className="flex items-center gap-1">
          <span className="min-w-0 flex-1 truncate py-1 text-sm text-text-primary">{curveName ?? t('roasting:sidebar.noSelection')}</span>
          {curveName && (
            <button
              type="button"
              title={t('roasting:live.removeBackground')}
              aria-label={t('roasting:live.removeBackground')}
              className="rounded px-1 text-text-secondary hover:bg-surface-hover"
              onClick={removeBackground}
            >
              <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
                <path d="M3 4h8M5.5 4V2.5h3V4M4 4l.6 8h4.8L10 4" stroke="currentColor" fill="none" strokeWidth="1.2" />
              </svg>
            </button>
          )}
        </span>
      </Field>
      <Field label={t('roasting:sidebar.product')}>
        <select className={INPUT} value={logData.productId} onChange={set('productId')}>
          <option value="">{t('roasting:sidebar.noSelection')}</option>
          {products.map((product) => (
            <option key={product.productId} value={product.productId}>
              {productLabel(product)}
            </option>
          ))}
        </select>
      </Field>
      <Field label={t('roasting:sidebar.notes')}>
        <textarea className={INPUT} rows={3} placeholder={t('roasting:sidebar.notesPlaceholder')} value={logData.notes} onChange={set('notes')} />
      </Field>
      <button
        type="button"
        disabled={!canSave}
        className="mt-1 w-full rounded-lg bg-accent py-2 text-sm font-semibold text-white hover:bg-accent-hover disabled:cursor-not-allowed disabled:opacity-40"
        onClick={onSave}
      >
        {t('roasting:sidebar.save')}
      </button>
    </div>
  );
}
