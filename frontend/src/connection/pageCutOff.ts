// A page cut off from brimvale: in browser mode a newer page took over, or
// brimvale stopped or restarted. Its channel never opens again, so nothing
// live may be shown any more. What was recorded stays in the stores: Save
// then says why it cannot be stored from this page.
import type { TFunction } from 'i18next';
import type { ChannelEnd } from '../bridge';
import { useConnectionStore } from '../stores/connectionStore';
import { useRoastingStore } from '../stores/roastingStore';

/** Ends the connection, recording, standby and countdown the page shows. */
export function endLiveState(): void {
  const connection = useConnectionStore.getState();
  connection.setStatus('disconnected');
  connection.setActivePollIntervalMs(null);
  const roasting = useRoastingStore.getState();
  if (roasting.isCountingDown) roasting.cancelCountdown();
  roasting.stopStandby();
  roasting.stopRoasting();
}

/** Why the page was cut off, as the operator reads it. */
export function cutOffCause(end: ChannelEnd, t: TFunction): string {
  return t(`common:pageCutOff.cause.${end.cause}`, { code: end.code });
}
