import { useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { channelEnd, onChannelEnd } from '../bridge';
import { cutOffCause } from '../connection/pageCutOff';

/** Above everything once the page has lost its channel to brimvale for good. */
export function PageCutOffAlert() {
  const { t } = useTranslation();
  const end = useSyncExternalStore(onChannelEnd, channelEnd);
  if (!end) return null;
  return (
    <div role="alert" className="shrink-0 border-b border-status-error bg-status-error/10 px-4 py-2 text-sm font-semibold text-status-error">
      {t('common:pageCutOff.alert', { cause: cutOffCause(end, t), next: t(`common:pageCutOff.next.${end.cause}`) })}
    </div>
  );
}
