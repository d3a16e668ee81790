// The loaded profile's triggers, fired and disabled ones muted; the list
// keeps the next live trigger in view.

import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { cn } from '../controls/cn';
import { useAutomationStore } from '../stores/automationStore';

export function TriggerList() {
  const { t } = useTranslation();
  const { profile, triggers, fired, disabled, toggle } = useAutomationStore(
    useShallow((s) => ({
      profile: s.loadedProfile,
      triggers: s.loadedTriggers,
      fired: s.firedTriggerIds,
      disabled: s.disabledTriggerIds,
      toggle: s.toggleTriggerDisabled,
    })),
  );
  const listRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const next = triggers.findIndex((tr) => !fired.has(tr.id) && !disabled.has(tr.id));
    if (next <= 0) return;
    const card = listRef.current?.children[next - 1] as HTMLElement | undefined;
    card?.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
  }, [fired.size, disabled.size, triggers, fired, disabled]);

  if (!profile) return <p className="p-3 text-center text-sm text-text-muted">{t('roasting:noProfile')}</p>;
  if (triggers.length === 0) return <p className="p-3 text-center text-sm text-text-muted">{t('trigger:tab.empty')}</p>;

  return (
    <div ref={listRef} className="flex flex-col gap-2 p-2">
      {triggers.map((trigger) => {
        const isFired = fired.has(trigger.id);
        const isDisabled = disabled.has(trigger.id);
        const muted = isFired || isDisabled;
        return (
          <div key={trigger.id} className={cn('rounded-lg border p-2', muted ? 'border-border opacity-50' : 'border-accent/60')}>
            <div className="mb-1 flex items-center justify-between gap-2">
              <span className="truncate text-sm font-semibold text-text-primary">{trigger.name}</span>
              {isFired ? (
                <span className="rounded bg-status-connected/20 px-1.5 text-[10px] text-status-connected">{t('trigger:status.fired', 'DONE')}</span>
              ) : (
                <button
                  type="button"
                  className="rounded border border-border px-1.5 text-[10px] text-text-secondary"
                  onClick={() => toggle(trigger.id)}
                >
                  {isDisabled ? t('roasting:gauges.off') : t('roasting:gauges.on')}
                </button>
              )}
            </div>
            <div className={cn('border-l-2 pl-2 text-xs', muted ? 'border-border' : 'border-accent')}>
              <div className="text-text-muted">{t('trigger:table.when')}</div>
              {trigger.conditions.map((c) => (
                <div key={c.id} className="truncate text-text-secondary">{`${c.condition} ${c.operation} ${c.value}`}</div>
              ))}
              <div className="text-text-muted">{t('trigger:table.then')}</div>
              {trigger.actions.map((a) => (
                <div key={a.id} className="truncate text-text-secondary">{`${a.action} → ${a.value}`}</div>
              ))}
            </div>
          </div>
        );
      })}
    </div>
  );
}
