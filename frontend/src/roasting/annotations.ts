// What the chart annotations show, as plain data: the roast-phase bar's
// segments, the overlay curves' event markers and the reference curve's
// control steps. The painters turn these into canvas strokes.

import { interpolateOne, lowerBound } from '../model/curveMath';
import type { OverlayCurve } from '../model/overlayCurve';
import type { RoastEvent, RoastEventType } from '../model/roastRecords';

export type PhaseKey = 'drying' | 'maillard' | 'development';

export interface PhaseSegment {
  label: 'Drying' | 'Maillard' | 'Dev' | 'Drying+Mail';
  phase: PhaseKey;
  start: number;
  end: number;
  /** Bean temperatures at the ends; absent where the event has none. */
  startBt?: number;
  endBt?: number;
}

export interface PhaseBar {
  total: number;
  segments: PhaseSegment[];
}

type EventsByType = Partial<Record<RoastEventType, RoastEvent>>;

export function eventsByType(events: RoastEvent[]): EventsByType {
  const out: EventsByType = {};
  for (const e of events) out[e.type] ??= e;
  return out;
}

/** The roast-phase bar from CHARGE to DROP (or the last recorded point); null when it has no length. */
export function phaseBarSegments(events: RoastEvent[], lastTime: number | null, lastSmoothedBt: number | null): PhaseBar | null {
  const e = eventsByType(events);
  const charge = e.charge;
  if (!charge) return null;
  const end = e.drop ? e.drop.time : (lastTime ?? 0);
  const endBt = e.drop ? e.drop.bt : (lastSmoothedBt ?? 0);
  const total = end - charge.time;
  if (total <= 0) return null;
  const dry = e.dry_end && e.dry_end.time > charge.time ? e.dry_end : undefined;
  const fc = e.fc_start;
  const segments: PhaseSegment[] = [];
  const seg = (label: PhaseSegment['label'], phase: PhaseKey, from: RoastEvent, to: RoastEvent | null) =>
    segments.push({ label, phase, start: from.time, end: to ? to.time : end, startBt: from.bt, endBt: to ? to.bt : endBt });
  if (dry && fc) {
    seg('Drying', 'drying', charge, dry);
    seg('Maillard', 'maillard', dry, fc);
    seg('Dev', 'development', fc, null);
  } else if (fc) {
    seg('Drying+Mail', 'drying', charge, fc);
    seg('Dev', 'development', fc, null);
  } else if (dry) {
    seg('Drying', 'drying', charge, dry);
    seg('Maillard', 'maillard', dry, null);
  } else {
    seg('Drying', 'drying', charge, null);
  }
  return { total, segments };
}

export interface CurveMarker {
  label: string;
  time: number;
  temp: number | null;
  /** Reference markers carry their own colour; background markers take the theme's. */
  color?: string;
}

const present = (t: number | null): t is number => t !== null && t !== 0;

/** Reference markers: TP, FC and DROP at the curve's own times. */
export function referenceMarkers(curve: OverlayCurve): CurveMarker[] {
  const out: CurveMarker[] = [];
  if (present(curve.turningPointTime)) out.push({ label: 'TP', time: curve.turningPointTime, temp: curve.tpBt, color: '#60a5fa' });
  if (present(curve.firstCrackTime)) out.push({ label: 'FC', time: curve.firstCrackTime, temp: curve.fcBt, color: '#f59e0b' });
  if (present(curve.dropTime)) out.push({ label: 'DROP', time: curve.dropTime, temp: curve.dropBt, color: '#ef4444' });
  return out;
}

/** The bean temperature of a curve at t: interpolated inside, its last value beyond the end. */
export function curveBtAt(curve: OverlayCurve, t: number): number | null {
  const times = curve.timeSeries;
  if (times.length === 0) return null;
  if (t >= times[times.length - 1]) return curve.btSeries[curve.btSeries.length - 1] ?? null;
  if (t <= times[0]) return curve.btSeries[0] ?? null;
  const hi = lowerBound(times, t);
  return times[hi] === t ? curve.btSeries[hi] : interpolateOne(times, curve.btSeries, t);
}

/** Background markers: CHARGE, TP, DRY (unless it coincides with FC), FC and DROP. */
export function backgroundMarkers(curve: OverlayCurve): CurveMarker[] {
  const out: CurveMarker[] = [];
  if (curve.chargeBt !== null) out.push({ label: 'CHARGE', time: 0, temp: curve.chargeBt });
  const add = (label: string, time: number | null, known: number | null) => {
    if (present(time)) out.push({ label, time, temp: known ?? curveBtAt(curve, time) });
  };
  add('TP', curve.turningPointTime, curve.tpBt);
  if (curve.dryEndTime !== curve.firstCrackTime) add('DRY', curve.dryEndTime, null);
  add('FC', curve.firstCrackTime, curve.fcBt);
  add('DROP', curve.dropTime, curve.dropBt);
  return out;
}

export interface StepGroup {
  kind: string;
  name: string;
  /** Events of the kind, sorted by time. */
  points: Array<{ time: number; value: number }>;
  /** Where the last value's stretch ends: the curve's drop, else its length. */
  endTime: number;
}

const KIND_NAMES: Record<string, string> = { power: 'Power', fan: 'Fan', drum: 'Drum', damper: 'Damper' };
export const KIND_CHANNEL: Record<string, 'power' | 'speed' | 'pressure'> = { power: 'power', fan: 'power', drum: 'speed', damper: 'pressure' };

export function referenceControlSteps(curve: OverlayCurve): StepGroup[] {
  const byKind = new Map<string, Array<{ time: number; value: number }>>();
  for (const e of curve.controlEvents) {
    const list = byKind.get(e.eventType) ?? [];
    list.push({ time: e.timestamp, value: e.value });
    byKind.set(e.eventType, list);
  }
  const endTime = curve.dropTime ?? curve.totalDuration;
  return [...byKind].map(([kind, points]) => ({
    kind,
    name: KIND_NAMES[kind] ?? kind,
    points: points.sort((a, b) => a.time - b.time),
    endTime,
  }));
}
