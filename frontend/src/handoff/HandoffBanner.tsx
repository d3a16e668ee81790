import { useTranslation } from 'react-i18next';
import { buttonClass } from '../controls/Modal';
import { useHandoff } from './useHandoff';

const twoDigits = (n: number) => String(n).padStart(2, '0');

export function elapsedText(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${twoDigits(Math.floor(whole / 60))}:${twoDigits(whole % 60)}`;
}

/** The request from another device to take over its roast, above everything. */
export function HandoffBanner() {
  const { t } = useTranslation();
  const { pendingContext, acceptHandoff, rejectHandoff } = useHandoff();
  if (!pendingContext) return null;
  const { session, elapsedTime } = pendingContext;
  return (
    <div role="alert" className="flex shrink-0 flex-wrap items-center gap-3 border-b border-border bg-accent/10 px-4 py-2">
      <div className="min-w-0 flex-1">
        <div className="text-sm font-semibold text-text-primary">📲 {t('handoff:received_title')}</div>
        <div className="truncate text-xs text-text-secondary">
          {t('handoff:session_info', { bean: session.beanName ?? session.beanId ?? '', elapsed: elapsedText(elapsedTime), bt: '—' })}
        </div>
      </div>
      <button type="button" className={buttonClass('secondary')} onClick={rejectHandoff}>
        {t('handoff:reject')}
      </button>
      <button type="button" className={buttonClass('primary')} onClick={acceptHandoff}>
        {t('handoff:accept')}
      </button>
    </div>
  );
}
