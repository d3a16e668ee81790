import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useConnectionStore } from '../stores/connectionStore';
import { cn } from '../controls/cn';
import { BarChartIcon, ClipboardListIcon, CogIcon, FlameIcon, ProductMark } from './railIcons';
import { RAIL_VIEWS, type ViewId } from './viewRegistry';

const RAIL_ICONS: Record<(typeof RAIL_VIEWS)[number], () => ReactNode> = {
  roasting: FlameIcon,
  batch: ClipboardListIcon,
  profiles: BarChartIcon,
  settings: CogIcon,
};

interface NavigationRailProps {
  current: string;
  onSelect: (view: ViewId) => void;
  /** The signed-in user's round badge, when there is one. */
  badge?: ReactNode;
}

export function NavigationRail({ current, onSelect, badge }: NavigationRailProps) {
  const { t } = useTranslation();
  const connected = useConnectionStore((state) => state.status === 'connected');
  return (
    <nav className="flex w-16 shrink-0 flex-col items-center bg-surface pt-4 pb-[max(16px,env(safe-area-inset-bottom))]">
      <div className="mb-6 text-accent dark:text-text-primary">
        <ProductMark size={40} />
      </div>
      <div className="flex flex-col gap-1">
        {RAIL_VIEWS.map((view) => {
          const Icon = RAIL_ICONS[view];
          const label = t(`nav:${view}`);
          const active = current === view;
          return (
            <button
              key={view}
              type="button"
              title={label}
              aria-label={label}
              aria-current={active ? 'page' : undefined}
              onClick={() => onSelect(view)}
              className={cn(
                'flex size-10 items-center justify-center rounded-lg transition-colors',
                active ? 'bg-accent/10 text-accent' : 'text-text-secondary hover:bg-surface-hover hover:text-text-primary',
              )}
            >
              <Icon />
            </button>
          );
        })}
      </div>
      <div className="mt-auto flex flex-col items-center gap-3">
        <span
          role="status"
          title={t(connected ? 'common:connection.connected' : 'common:connection.disconnected')}
          aria-label={t(connected ? 'common:connection.connected' : 'common:connection.disconnected')}
          className={cn('size-2.5 rounded-full', connected ? 'bg-status-connected' : 'bg-status-error')}
        />
        {badge}
      </div>
    </nav>
  );
}
