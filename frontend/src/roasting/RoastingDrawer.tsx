// The drawer that slides in from the right: triggers, roaster controls, legend.

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { cn } from '../controls/cn';
import { SwitchCards } from './SwitchControls';
import { SeriesLegend, type SeriesLegendProps } from './SeriesLegend';
import { TriggerList } from './TriggerList';

type Tab = 'triggers' | 'controls' | 'legend';
const TABS: Array<{ tab: Tab; key: string }> = [
  { tab: 'triggers', key: 'roasting:sidebar.triggers' },
  { tab: 'controls', key: 'roasting:sidebar.roasterControls' },
  { tab: 'legend', key: 'roasting:sidebar.legend' },
];

export interface RoastingDrawerProps extends SeriesLegendProps {
  open: boolean;
  onClose: () => void;
}

export function RoastingDrawer({ open, onClose, ...legend }: RoastingDrawerProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>('triggers');

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, onClose]);

  return (
    <>
      <div
        className={cn('fixed inset-0 z-40 bg-black/40 transition-opacity duration-300', open ? 'opacity-100' : 'pointer-events-none opacity-0')}
        onClick={onClose}
        aria-hidden="true"
      />
      <aside
        role="dialog"
        aria-modal="true"
        aria-hidden={!open}
        aria-label={t('roasting:live.controlsLegend')}
        data-testid="roasting-drawer"
        inert={!open}
        className={cn(
          'fixed top-0 right-0 z-50 flex h-full w-80 flex-col border-l border-border bg-surface shadow-xl transition-transform duration-300',
          open ? 'translate-x-0' : 'translate-x-full',
        )}
      >
        <div className="flex items-center gap-1 border-b border-border p-2">
          {TABS.map(({ tab: id, key }) => (
            <button
              key={id}
              type="button"
              aria-pressed={tab === id}
              className={cn('min-w-0 truncate rounded px-2 py-1 text-xs', tab === id ? 'bg-accent text-white' : 'text-text-secondary hover:bg-surface-hover')}
              onClick={() => setTab(id)}
            >
              {t(key)}
            </button>
          ))}
          <button
            type="button"
            title={t('roasting:live.close')}
            aria-label={t('roasting:live.close')}
            className="ml-auto flex h-7 w-7 shrink-0 items-center justify-center rounded text-text-secondary hover:bg-surface-hover"
            onClick={onClose}
          >
            ×
          </button>
        </div>
        <div className="scrollbar-hidden min-h-0 flex-1 overflow-y-auto">
          {tab === 'triggers' && <TriggerList />}
          {tab === 'controls' && (
            <div className="p-3">
              <SwitchCards />
            </div>
          )}
          {tab === 'legend' && <SeriesLegend {...legend} />}
        </div>
      </aside>
    </>
  );
}
