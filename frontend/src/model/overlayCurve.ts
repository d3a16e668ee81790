// Reference and background curves: an earlier roast drawn under the live one,
// built from an Artisan import. Times are seconds from that roast's CHARGE.

import { computeRor, hideBefore, smoothTriangular, stepValuesAt, type Series, type StepEvent } from './curveMath';
import type { ImportResult } from '../bindings/importExport';
import { isReading } from './roastRecords';

export interface OverlayPhases {
  dryingTime: number;
  dryingPct: number;
  dryingTempRise: number;
  maillardTime: number;
  maillardPct: number;
  maillardTempRise: number;
  developmentTime: number;
  developmentPct: number;
  developmentTempRise: number;
}

export interface OverlayControlEvent {
  timestamp: number;
  eventType: string;
  value: number;
}

export interface OverlayCurve {
  id: string;
  name: string;
  source: 'artisan';
  filePath: string;
  timeSeries: number[];
  btSeries: Series;
  etSeries: Series;
  totalDuration: number;
  firstCrackTime: number | null;
  dropTime: number | null;
  turningPointTime: number | null;
  dryEndTime: number | null;
  chargeBt: number | null;
  chargeEt: number | null;
  tpBt: number | null;
  fcBt: number | null;
  dropBt: number | null;
  phases: OverlayPhases | null;
  controlEvents: OverlayControlEvent[];
  metadata: {
    pointCount: number | null;
    startBt: number;
    dropBtValue: number;
    importedAt: string;
    totalRoastTime: number | null;
    weight: number | null;
    roasterName: string | null;
    samplingInterval: number | null;
  };
}

const orNull = (v: unknown): number | null => (isReading(v) ? v : null);

export function overlayCurveFromImport(result: ImportResult, path: string, now = new Date()): OverlayCurve {
  const points = result.curve_points ?? [];
  const timeSeries = points.map((p) => p.timestamp);
  const btSeries = points.map((p) => orNull(p.bt));
  const etSeries = points.map((p) => orNull(p.et));
  const p = result.phases;
  return {
    id: crypto.randomUUID(),
    name: result.name,
    source: 'artisan',
    filePath: path,
    timeSeries,
    btSeries,
    etSeries,
    totalDuration: timeSeries.length > 0 ? timeSeries[timeSeries.length - 1] : 0,
    firstCrackTime: orNull(result.first_crack_time),
    dropTime: orNull(result.drop_time),
    turningPointTime: orNull(result.turning_point_time),
    dryEndTime: orNull(result.dry_end_time),
    chargeBt: orNull(result.charge_bt),
    chargeEt: orNull(result.charge_et),
    tpBt: orNull(result.tp_bt),
    fcBt: orNull(result.fc_bt),
    dropBt: orNull(result.drop_bt),
    phases: p
      ? {
          dryingTime: p.drying_time,
          dryingPct: p.drying_pct,
          dryingTempRise: p.drying_temp_rise,
          maillardTime: p.maillard_time,
          maillardPct: p.maillard_pct,
          maillardTempRise: p.maillard_temp_rise,
          developmentTime: p.development_time,
          developmentPct: p.development_pct,
          developmentTempRise: p.development_temp_rise,
        }
      : null,
    controlEvents: (result.control_events ?? []).map((e) => ({ timestamp: e.timestamp, eventType: e.eventType, value: e.value })),
    metadata: {
      pointCount: orNull(result.point_count),
      startBt: btSeries.find(isReading) ?? 0,
      dropBtValue: [...btSeries].reverse().find(isReading) ?? 0,
      importedAt: now.toISOString(),
      totalRoastTime: orNull(result.total_roast_time),
      weight: orNull(result.weight),
      roasterName: result.roaster_name ?? null,
      samplingInterval: orNull(result.sampling_interval),
    },
  };
}

export const CONTROL_KINDS = ['power', 'fan', 'damper', 'drum'] as const;
export type ControlKind = (typeof CONTROL_KINDS)[number];

/** A curve's own drawn series: smoothed temperatures, rates hidden before its turning point, control steps. */
export interface OverlaySeries {
  times: number[];
  bt: Series;
  et: Series;
  btRor: Series;
  etRor: Series;
}

export function overlaySeries(curve: OverlayCurve, radius: number, period: number, times: number[] = curve.timeSeries): OverlaySeries {
  const extend = times.length - curve.timeSeries.length;
  const pad = (s: Series) => (extend > 0 ? s.concat(new Array(extend).fill(null)) : s);
  const bt = pad(smoothTriangular(curve.btSeries, radius, true));
  const et = pad(smoothTriangular(curve.etSeries, radius, true));
  const ror = (values: Series) =>
    hideBefore(
      times,
      computeRor(times, values, { period, causal: true, radius, intervalHint: curve.metadata.samplingInterval }),
      curve.turningPointTime,
    );
  return { times, bt, et, btRor: ror(bt), etRor: ror(et) };
}

export function controlEventsOfKind(curve: OverlayCurve, kind: string): StepEvent[] {
  return curve.controlEvents.filter((e) => e.eventType === kind);
}

export function controlStepsAt(curve: OverlayCurve, kind: ControlKind, targets: ArrayLike<number>): Series {
  return stepValuesAt(controlEventsOfKind(curve, kind), targets);
}
