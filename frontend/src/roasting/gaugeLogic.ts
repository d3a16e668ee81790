// What the gauge cards show, as plain values: the development time and
// ratio, the phase split, a sensor's value and colour, and the card order.

import { eventsByType } from './annotations';
import { isReading, type RecordedPoint, type RoastEvent } from '../model/roastRecords';

export interface Development {
  /** Development seconds (0 without first crack). */
  seconds: number;
  /** Development-time ratio in per cent, null when it cannot be given. */
  ratio: number | null;
}

/** `clock` is the roast clock in seconds since CHARGE. */
export function development(events: RoastEvent[], firstCrackTime: number | null, clock: number): Development {
  const e = eventsByType(events);
  const c0 = e.charge ? Math.floor(e.charge.time) : 0;
  const crack = e.fc_start?.time ?? firstCrackTime;
  const roast = e.drop ? Math.floor(e.drop.time) - c0 : clock;
  if (crack === null || crack === undefined) return { seconds: 0, ratio: null };
  const seconds = Math.max(0, roast - (Math.floor(crack) - c0));
  return { seconds, ratio: roast > 0 ? (seconds / roast) * 100 : null };
}

export interface PhaseShare {
  label: 'Drying' | 'Maillard' | 'Dev' | 'Dry+Mail';
  phase: 'drying' | 'maillard' | 'development';
  seconds: number;
  percent: number;
}

/** The phase split of the roast so far; null while there is no CHARGE or no time yet. */
export function phaseShares(events: RoastEvent[], elapsedTime: number): { total: number; shares: PhaseShare[] } | null {
  const e = eventsByType(events);
  if (!e.charge) return null;
  const p = e.charge.time;
  const now = e.drop ? e.drop.time : p + elapsedTime;
  const total = now - p;
  if (total <= 0) return null;
  const share = (label: PhaseShare['label'], phase: PhaseShare['phase'], seconds: number): PhaseShare => ({
    label,
    phase,
    seconds,
    percent: (seconds / total) * 100,
  });
  const shares: PhaseShare[] = [];
  if (e.dry_end) {
    shares.push(share('Drying', 'drying', e.dry_end.time - p));
    if (e.fc_start) {
      shares.push(share('Maillard', 'maillard', e.fc_start.time - e.dry_end.time));
      shares.push(share('Dev', 'development', now - e.fc_start.time));
    } else {
      shares.push(share('Maillard', 'maillard', now - e.dry_end.time));
    }
  } else if (e.fc_start) {
    shares.push(share('Dry+Mail', 'drying', e.fc_start.time - p));
    shares.push(share('Dev', 'development', now - e.fc_start.time));
  } else {
    shares.push(share('Drying', 'drying', total));
  }
  return { total, shares };
}

// The point's channel for each sensor key, under both keys the readers accept.
const SENSOR_FALLBACK: Record<string, keyof RecordedPoint> = {
  air: 'et',
  et: 'et',
  bean: 'bt',
  bt: 'bt',
  burner: 'power',
  power: 'power',
  drum: 'drumSpeed',
  drumSpeed: 'drumSpeed',
  damper: 'pressure',
  pressure: 'pressure',
  damper_per: 'airflow',
  airflow: 'airflow',
};

/**
 * A sensor's value on a point: the raw block's value under the key, else the
 * point's own channel for that sensor (the readers map "bean" or "bt" to bt,
 * and so on), so a roaster whose map uses the channel names still shows.
 */
export function sensorValue(point: RecordedPoint | null, key: string): number | null {
  if (!point) return null;
  for (const block of point.dbBlocks ?? []) {
    if (block.parsed && key in block.parsed) {
      const v = block.parsed[key];
      return isReading(v) ? v : null;
    }
  }
  const field = SENSOR_FALLBACK[key];
  const v = field ? point[field] : undefined;
  return isReading(v) ? v : null;
}

export type ChartColorKey = 'air' | 'beans' | 'ror' | 'power' | 'speed' | 'pressure';

export function sensorColorKey(key: string, unit: string): ChartColorKey {
  if (unit === '°C' || unit === '°F') return key.startsWith('air') ? 'air' : key.startsWith('bean') ? 'beans' : 'ror';
  if (unit === '%') return 'power';
  if (unit === 'Hz') return 'speed';
  if (unit === 'Pa') return 'pressure';
  return 'ror';
}

export const GAUGE_CARDS = ['roastTimer', 'devTimer', 'phaseBar', 'et', 'bt', 'burner', 'drum', 'damper', 'replay'] as const;
export type GaugeCard = (typeof GAUGE_CARDS)[number];

/** The saved order restricted to known cards, then the cards it lacks in default order. */
export function gaugeOrder(saved: readonly string[] | null | undefined): GaugeCard[] {
  const known = (saved ?? []).filter((k): k is GaugeCard => (GAUGE_CARDS as readonly string[]).includes(k));
  const unique = [...new Set(known)];
  return [...unique, ...GAUGE_CARDS.filter((k) => !unique.includes(k))];
}

/** Moves one card to another's position; the cards between shift by one. */
export function moveCard(order: GaugeCard[], from: GaugeCard, to: GaugeCard): GaugeCard[] {
  const a = order.indexOf(from);
  const b = order.indexOf(to);
  if (a < 0 || b < 0 || a === b) return order;
  const next = [...order];
  next.splice(a, 1);
  next.splice(b, 0, from);
  return next;
}

export const celsiusToFahrenheit = (c: number) => (c * 9) / 5 + 32;
