import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { buttonClass, Modal } from '../controls/Modal';
import { useHandoff } from './useHandoff';

/** The hand-over control in the live screen's top bar. */
export function HandoffButton() {
  const { t } = useTranslation();
  const { handoffMode, sendProgress, isHandoffAvailable, initiateHandoff, cancelHandoff } = useHandoff();
  const [confirming, setConfirming] = useState(false);

  if (handoffMode === 'normal') {
    if (!isHandoffAvailable) return null;
    return (
      <>
        <button type="button" title={t('handoff:button')} aria-label={t('handoff:button')} className={buttonClass('secondary')} onClick={() => setConfirming(true)}>
          📲
        </button>
        {confirming && (
          <Modal
            title={t('handoff:confirm_title')}
            actions={
              <>
                <button type="button" className={buttonClass('secondary')} onClick={() => setConfirming(false)}>
                  {t('handoff:reject')}
                </button>
                <button
                  type="button"
                  className={buttonClass('primary')}
                  onClick={() => {
                    setConfirming(false);
                    void initiateHandoff();
                  }}
                >
                  {t('handoff:button')}
                </button>
              </>
            }
          >
            {t('handoff:confirm_message')}
          </Modal>
        )}
      </>
    );
  }
  if (handoffMode === 'sending') {
    return (
      <div className="flex items-center gap-2 text-xs text-text-secondary">
        <div role="progressbar" aria-valuenow={sendProgress} aria-valuemin={0} aria-valuemax={100} className="h-2 w-24 overflow-hidden rounded bg-surface-hover">
          <div className="h-full bg-accent" style={{ width: `${sendProgress}%` }} />
        </div>
        <span>{sendProgress}%</span>
      </div>
    );
  }
  if (handoffMode === 'waiting') {
    return (
      <div className="flex items-center gap-2 text-sm text-text-secondary">
        <span className="whitespace-nowrap">{t('handoff:waiting')}</span>
        <button type="button" title={t('common:cancel')} aria-label={t('common:cancel')} className={buttonClass('secondary', 'px-2')} onClick={cancelHandoff}>
          {'✕'}
        </button>
      </div>
    );
  }
  if (handoffMode === 'monitoring') return <MonitoringText />;
  return null;
}

export function MonitoringText() {
  const { t } = useTranslation();
  return <span className="whitespace-nowrap text-sm text-text-secondary">👁 {t('handoff:monitoring', { device: '' })}</span>;
}

/** The live screen's notice that the roast now continues on another device. */
export function MonitoringBanner() {
  const { handoffMode } = useHandoff();
  if (handoffMode !== 'monitoring') return null;
  return (
    <div role="status" className="shrink-0 rounded-md border border-border bg-surface px-3 py-1.5">
      <MonitoringText />
    </div>
  );
}
