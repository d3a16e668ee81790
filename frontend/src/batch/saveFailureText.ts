// What the save dialog says when a roast could not be stored. A write that
// failed may succeed when tried again; a page cut off from brimvale can
// never save, so it is told why instead.
import type { TFunction } from 'i18next';
import { ChannelClosedError } from '../bridge';
import { failureText } from '../bindings/failure';
import { cutOffCause } from '../connection/pageCutOff';

export function saveFailureText(failure: unknown, t: TFunction): string {
  if (failure instanceof ChannelClosedError) return t('batch:saveCutOff', { cause: cutOffCause(failure.end, t) });
  return t('batch:saveFailed', { error: failureText(failure) });
}
