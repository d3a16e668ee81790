// Short labels and colours of the nine roast events, in event-bar order, with
// the events that must exist before one can be marked by hand.

import type { RoastEventType } from './roastRecords';

export interface EventStyle {
  type: RoastEventType;
  label: string;
  /** Translation key of the label. */
  labelKey: string;
  color: string;
  requires: RoastEventType[];
}

export const EVENT_STYLES: EventStyle[] = [
  { type: 'charge', label: 'CHARGE', labelKey: 'roasting:events.charge', color: '#22c55e', requires: [] },
  { type: 'tp', label: 'TP', labelKey: 'roasting:events.tp', color: '#60a5fa', requires: ['charge'] },
  { type: 'dry_end', label: 'DRY', labelKey: 'roasting:events.dryEnd', color: '#eab308', requires: ['tp'] },
  { type: 'fc_start', label: 'FC', labelKey: 'roasting:events.fcStart', color: '#f97316', requires: ['tp'] },
  { type: 'fc_end', label: 'FCe', labelKey: 'roasting:events.fcEnd', color: '#fb923c', requires: ['fc_start'] },
  { type: 'sc_start', label: 'SC', labelKey: 'roasting:events.scStart', color: '#ef4444', requires: ['fc_start'] },
  { type: 'sc_end', label: 'SCe', labelKey: 'roasting:events.scEnd', color: '#f87171', requires: ['sc_start'] },
  { type: 'drop', label: 'DROP', labelKey: 'roasting:events.drop', color: '#a855f7', requires: ['charge'] },
  { type: 'cooling_end', label: 'COOL', labelKey: 'roasting:events.coolingEnd', color: '#06b6d4', requires: ['drop'] },
];

export function eventStyle(type: string): EventStyle | undefined {
  return EVENT_STYLES.find((s) => s.type === type);
}
