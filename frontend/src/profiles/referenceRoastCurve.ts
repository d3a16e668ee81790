// A profile's reference roast drawn as the background curve when the profile
// is loaded for a roast.

import type { DbRow } from '../bindings/database';
import { parseJsonList } from '../bindings/json';
import type { OverlayControlEvent, OverlayCurve } from '../model/overlayCurve';

export const REFERENCE_POINTS_SQL = 'SELECT data_points_json, events_json FROM roast_sessions WHERE id = ?1';
export const REFERENCE_SUMMARY_SQL =
  'SELECT name, first_crack_time, roasting_time, dry_end_time, drop_temp, first_crack_temp, charge_weight FROM roast_sessions WHERE id = ?1';

const reading = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

// Stored point rows: [timestamp, bt, et, ror, power, airflow, drum_speed, pressure].
const CONTROL_COLUMNS: Array<[number, string]> = [
  [4, 'power'],
  [6, 'drum'],
  [5, 'fan'],
  [7, 'damper'],
];

/** The CHARGE time of the stored events; 0 when there is none or the text does not parse. */
function chargeTime(eventsJson: unknown): number {
  try {
    const charge = parseJsonList<{ type?: unknown; time?: unknown }>(eventsJson).find((event) => event?.type === 'charge');
    return reading(charge?.time) ?? 0;
  } catch {
    return 0;
  }
}

/**
 * The stored roast as an overlay curve, times counted from its CHARGE; null
 * when the roast has no points.
 */
export function referenceRoastCurve(id: string, points: DbRow, summary: DbRow | undefined, profileName: string, now = new Date()): OverlayCurve | null {
  const rows = parseJsonList<unknown[]>(points.data_points_json).filter(Array.isArray);
  if (rows.length === 0) return null;
  const charge = chargeTime(points.events_json);
  const timeSeries = rows.map((row) => (reading(row[0]) ?? 0) - charge);
  const btSeries = rows.map((row) => reading(row[1]));
  const etSeries = rows.map((row) => reading(row[2]));
  const chargeIndex = Math.max(0, timeSeries.findIndex((time) => time >= 0));
  const controlEvents: OverlayControlEvent[] = [];
  rows.forEach((row, index) => {
    for (const [column, eventType] of CONTROL_COLUMNS) {
      const value = reading(row[column]);
      if (value !== null) controlEvents.push({ timestamp: timeSeries[index], eventType, value });
    }
  });
  const sinceCharge = (value: unknown) => {
    const time = reading(value);
    return time === null ? null : time - charge;
  };
  const roastingTime = reading(summary?.roasting_time);
  const dropTemp = reading(summary?.drop_temp);
  return {
    id,
    name: typeof summary?.name === 'string' && summary.name !== '' ? summary.name : profileName,
    source: 'artisan',
    filePath: '',
    timeSeries,
    btSeries,
    etSeries,
    totalDuration: timeSeries[timeSeries.length - 1],
    firstCrackTime: sinceCharge(summary?.first_crack_time),
    dropTime: roastingTime,
    turningPointTime: null,
    dryEndTime: sinceCharge(summary?.dry_end_time),
    chargeBt: btSeries[chargeIndex],
    chargeEt: etSeries[chargeIndex],
    tpBt: null,
    fcBt: reading(summary?.first_crack_temp),
    dropBt: dropTemp,
    phases: null,
    controlEvents,
    metadata: {
      pointCount: rows.length,
      startBt: btSeries[0] ?? 0,
      dropBtValue: dropTemp ?? 0,
      importedAt: now.toISOString(),
      totalRoastTime: roastingTime,
      weight: reading(summary?.charge_weight),
      roasterName: null,
      samplingInterval: timeSeries.length > 2 ? timeSeries[2] - timeSeries[1] : null,
    },
  };
}
