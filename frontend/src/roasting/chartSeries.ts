// The roast chart's data: one x array (seconds from CHARGE) and 23 series.
//
// Series are built incrementally: a new recorded point appends one value to
// each column at a cost that does not grow with the roast. A full rebuild
// happens only when the x origin (CHARGE) moves, a setting or a curve
// changes, or the point list is replaced (a new recording, a seek). Each
// change is logged with the lowest index it touched, so that the charts'
// pixel reduction redoes only the tail.
//
// Column order (0-based here, 1-based in the legend tables):
//  0 ET  1 BT  2 air_set  3 power  4 burner_set  5 drumSpeed  6 pressure
//  7 damper_set  8 BT RoR  9 ET RoR  10 gradient  11–14 reference BT, ET,
//  BT RoR, ET RoR  15–18 background BT, ET, BT RoR, ET RoR  19–22
//  background power, fan, damper, drum steps.

import { parsedValue } from './controlEvents';
import {
  clamp,
  interpolateOne,
  lowerBound,
  rawRateAt,
  rorLag,
  samplingInterval,
  smoothedAt,
  smoothedRateAt,
  TURNING_POINT_LIMIT_S,
  type Series,
  type StepEvent,
} from '../model/curveMath';
import { CONTROL_KINDS, controlEventsOfKind, overlaySeries, type OverlayCurve, type OverlaySeries } from '../model/overlayCurve';
import { isReading, type RecordedPoint } from '../model/roastRecords';

export const SERIES_COUNT = 23;
export const ROR_MIN = -30;
export const ROR_MAX = 40;
// Below this x step the per-second gradient is noise.
const GRADIENT_MIN_DX = 0.1;
const GRADIENT_LIMIT = 10;
// The sampling interval is read from the first 20 time steps; past them the lag is fixed.
const INTERVAL_SAMPLES = 20;
// Changes remembered for readers a few frames behind; an older reader redoes everything.
const LOGGED_CHANGES = 64;

export interface SeriesInput {
  points: RecordedPoint[];
  chargeTime: number | null;
  reference: OverlayCurve | null;
  background: OverlayCurve | null;
  radius: number;
  period: number;
  /** x range shown when nothing is recorded and no curve is loaded. */
  emptyRange: [number, number];
}

export type ChartData = [number[], ...Series[]];

/** How the data changed: readers pass back the generation they last saw. */
export interface ChangeLog {
  readonly generation: number;
  /** The lowest index changed after generation `since` (Infinity: nothing; 0: everything or unknown). */
  changedFrom(since: number): number;
}

interface CurveCache {
  curve: OverlayCurve;
  own: OverlaySeries;
  steps: StepEvent[][] | null;
}

export class ChartSeriesBuilder implements ChangeLog {
  private points: RecordedPoint[] | null = null;
  private count = 0;
  private t0 = 0;
  private radius = -1;
  private period = -1;
  private reference: CurveCache | null = null;
  private background: CurveCache | null = null;
  private emptyRange: [number, number] = [0, 0];

  private x: number[] = [];
  private cols: Series[] = [];
  private rawBt: Series = [];
  private rawEt: Series = [];
  private rateBt: Series = [];
  private rateEt: Series = [];
  private rorBt: Series = [];
  private rorEt: Series = [];
  private lag = 1;
  private firstRateSeen = [false, false];
  private tpIndex = -1;
  private tpBt = Infinity;
  private dataCache: ChartData | null = null;
  // The recorded part followed by the background's later times, kept between
  // updates: a new point rewrites only what changed and the extension.
  private extended: { data: ChartData; generation: number } | null = null;
  private changes: Array<{ generation: number; from: number }> = [];
  // The lowest index the update under way has touched.
  private touchedFrom = 0;
  private changeCount = 0;

  /** Brings the series up to date; returns whether the data changed. */
  update(input: SeriesInput): boolean {
    const t0 = input.chargeTime ?? 0;
    const ref = input.reference;
    const bg = input.background;
    const curvesChanged = ref !== (this.reference?.curve ?? null) || bg !== (this.background?.curve ?? null);
    const rebuild =
      input.points !== this.points ||
      input.points.length < this.count ||
      t0 !== this.t0 ||
      input.radius !== this.radius ||
      input.period !== this.period ||
      curvesChanged ||
      (input.points.length === 0 && (input.emptyRange[0] !== this.emptyRange[0] || input.emptyRange[1] !== this.emptyRange[1]));
    if (rebuild) {
      if (curvesChanged || input.radius !== this.radius || input.period !== this.period) {
        this.reference = ref ? this.cacheCurve(ref, input.radius, input.period, false) : null;
        this.background = bg ? this.cacheCurve(bg, input.radius, input.period, true) : null;
      }
      this.points = input.points;
      this.t0 = t0;
      this.radius = input.radius;
      this.period = input.period;
      this.emptyRange = input.emptyRange;
      this.reset();
      this.changes = [];
    } else if (input.points.length === this.count) {
      return false;
    }
    this.touchedFrom = this.count;
    for (let i = this.count; i < input.points.length; i++) this.append(input.points[i]);
    this.count = input.points.length;
    this.dataCache = null;
    this.changeCount++;
    this.changes.push({ generation: this.changeCount, from: this.touchedFrom });
    if (this.changes.length > LOGGED_CHANGES) this.changes.shift();
    return true;
  }

  get generation(): number {
    return this.changeCount;
  }

  changedFrom(since: number): number {
    if (since >= this.generation) return Infinity;
    if (this.changes.length === 0 || since < this.changes[0].generation - 1) return 0;
    let from = Infinity;
    for (const change of this.changes) if (change.generation > since) from = Math.min(from, change.from);
    return from;
  }

  /** The smoothed bean temperature of the last recorded point. */
  lastSmoothedBt(): number | null {
    return this.count > 0 ? this.cols[1][this.count - 1] : null;
  }

  /** The aligned data for the chart. */
  data(): ChartData {
    if (this.dataCache) return this.dataCache;
    this.dataCache = this.count > 0 ? this.recordedData() : this.curveOnlyData();
    return this.dataCache;
  }

  private cacheCurve(curve: OverlayCurve, radius: number, period: number, withSteps: boolean): CurveCache {
    const own = overlaySeries(curve, radius, period);
    const steps = withSteps
      ? CONTROL_KINDS.map((kind) => [...controlEventsOfKind(curve, kind)].sort((a, b) => a.timestamp - b.timestamp))
      : null;
    return { curve, own, steps };
  }

  private reset(): void {
    this.count = 0;
    this.x = [];
    this.cols = Array.from({ length: SERIES_COUNT }, () => []);
    this.rawBt = [];
    this.rawEt = [];
    this.rateBt = [];
    this.rateEt = [];
    this.rorBt = [];
    this.rorEt = [];
    this.lag = 1;
    this.firstRateSeen = [false, false];
    this.tpIndex = -1;
    this.tpBt = Infinity;
    this.dataCache = null;
    this.extended = null;
  }

  private append(p: RecordedPoint): void {
    const i = this.x.length;
    const x = p.timestamp - this.t0;
    const r = Math.round(this.radius);
    const c = this.cols;
    this.x.push(x);
    const bt = isReading(p.bt) ? p.bt : null;
    const et = isReading(p.et) ? p.et : null;
    this.rawBt.push(bt);
    this.rawEt.push(et);
    c[0].push(r > 0 ? smoothedAt(this.rawEt, i, r, true) : et);
    c[1].push(r > 0 ? smoothedAt(this.rawBt, i, r, true) : bt);
    c[2].push(parsedValue(p, 'air_set'));
    c[3].push(isReading(p.power) ? p.power : null);
    c[4].push(parsedValue(p, 'burner_set'));
    c[5].push(isReading(p.drumSpeed) ? p.drumSpeed : null);
    c[6].push(isReading(p.pressure) ? p.pressure : null);
    c[7].push(parsedValue(p, 'damper_set'));

    this.appendRates(i);
    this.appendTurningPoint(i, p);
    c[8].push(this.rorBt[i]);
    c[9].push(this.rorEt[i]);

    let gradient: number | null = null;
    if (i > 0) {
      const prev = this.rawBt[i - 1];
      const dx = x - this.x[i - 1];
      if (bt !== null && prev !== null && dx > GRADIENT_MIN_DX) gradient = clamp((bt - prev) / dx, -GRADIENT_LIMIT, GRADIENT_LIMIT);
    }
    c[10].push(gradient);

    const ref = this.reference?.own;
    for (let k = 0; k < 4; k++) c[11 + k].push(ref ? interpolateOne(ref.times, ownColumn(ref, k), x) : null);
    const bg = this.background;
    for (let k = 0; k < 4; k++) c[15 + k].push(bg ? interpolateOne(bg.own.times, ownColumn(bg.own, k), x) : null);
    for (let k = 0; k < 4; k++) c[19 + k].push(bg?.steps ? stepAt(bg.steps[k], x) : null);
  }

  private appendRates(i: number): void {
    const s = Math.round(this.radius);
    let headChanged = false;
    if (i <= INTERVAL_SAMPLES) {
      // The lag may still move: recompute the few rates there are.
      this.lag = rorLag(this.period, samplingInterval(this.x));
      this.rateBt = [];
      this.rateEt = [];
      this.rorBt = [];
      this.rorEt = [];
      this.firstRateSeen = [false, false];
      for (let j = 0; j <= i; j++) this.pushRate(j, s);
      headChanged = true;
    } else {
      headChanged = this.pushRate(i, s);
    }
    if (headChanged) {
      this.touchedFrom = 0;
      for (let j = 0; j < i; j++) {
        this.cols[8][j] = j < this.tpIndex ? null : this.rorBt[j];
        this.cols[9][j] = j < this.tpIndex ? null : this.rorEt[j];
      }
    }
  }

  /** Appends the rates at i; true when the head of the curve was filled in (the first rate appeared). */
  private pushRate(i: number, s: number): boolean {
    const pairs: Array<[Series, Series, Series, number]> = [
      [this.cols[1], this.rateBt, this.rorBt, 0],
      [this.cols[0], this.rateEt, this.rorEt, 1],
    ];
    let headChanged = false;
    for (const [values, raw, ror, which] of pairs) {
      const rate = rawRateAt(this.x, values, i, this.lag);
      raw.push(rate);
      if (rate !== null && !this.firstRateSeen[which]) {
        // The curve starts flat at the first rate: fill the head and redo its smoothing.
        this.firstRateSeen[which] = true;
        for (let j = 0; j < Math.min(this.lag, i); j++) if (raw[j] === null) raw[j] = rate;
        for (let j = 0; j < i; j++) ror[j] = smoothedRateAt(raw, j, s, true, ROR_MIN, ROR_MAX);
        headChanged = true;
      }
      ror.push(smoothedRateAt(raw, i, s, true, ROR_MIN, ROR_MAX));
    }
    return headChanged;
  }

  private appendTurningPoint(i: number, p: RecordedPoint): void {
    if (p.timestamp > TURNING_POINT_LIMIT_S || !isReading(p.bt) || p.bt >= this.tpBt) return;
    const previous = Math.max(this.tpIndex, 0);
    this.tpBt = p.bt;
    this.tpIndex = i;
    this.touchedFrom = Math.min(this.touchedFrom, previous);
    for (let j = previous; j < i; j++) {
      this.cols[8][j] = null;
      this.cols[9][j] = null;
    }
  }

  private recordedData(): ChartData {
    const bg = this.background;
    const last = this.x[this.x.length - 1];
    const times = bg?.curve.timeSeries ?? [];
    let k = lowerBound(times, last);
    while (k < times.length && times[k] <= last) k++;
    if (!bg || k >= times.length) {
      this.extended = null;
      return [this.x, ...this.cols];
    }
    const extX = times.slice(k);
    const ref = this.reference?.own;
    const from = this.extended ? Math.min(this.changedFrom(this.extended.generation), this.count) : 0;
    const data = this.extended?.data ?? (Array.from({ length: SERIES_COUNT + 1 }, () => []) as unknown as ChartData);
    const recorded = [this.x, ...this.cols];
    for (let col = 0; col <= SERIES_COUNT; col++) {
      const out = data[col] as Series;
      const own = recorded[col];
      out.length = from;
      for (let i = from; i < this.count; i++) out.push(own[i]);
      if (col === 0) for (const x of extX) out.push(x);
      else if (col < 12) for (let j = 0; j < extX.length; j++) out.push(null);
      else if (col < 16) for (const x of extX) out.push(ref ? interpolateOne(ref.times, ownColumn(ref, col - 12), x) : null);
      else if (col < 20) for (let j = k; j < times.length; j++) out.push(ownColumn(bg.own, col - 16)[j]);
      else for (const x of extX) out.push(stepAt((bg.steps as StepEvent[][])[col - 20], x));
    }
    this.extended = { data, generation: this.changeCount };
    return [...data] as ChartData;
  }

  private curveOnlyData(): ChartData {
    const ref = this.reference;
    const bg = this.background;
    if (!ref && !bg) {
      const nulls = () => [null, null];
      return [[...this.emptyRange], ...Array.from({ length: SERIES_COUNT }, nulls)];
    }
    let x: number[];
    if (ref) {
      const refTimes = ref.curve.timeSeries;
      const end = refTimes.length > 0 ? refTimes[refTimes.length - 1] : -Infinity;
      x = bg ? refTimes.concat(bg.curve.timeSeries.filter((t) => t > end)) : refTimes;
    } else {
      x = (bg as CurveCache).curve.timeSeries;
    }
    const nulls = () => new Array<null>(x.length).fill(null);
    const cols: Series[] = Array.from({ length: SERIES_COUNT }, nulls);
    if (ref) {
      const extended = overlaySeries(ref.curve, this.radius, this.period, x);
      cols[11] = extended.bt;
      cols[12] = extended.et;
      cols[13] = extended.btRor;
      cols[14] = extended.etRor;
    }
    if (bg) {
      const own = bg.own;
      for (let k = 0; k < 4; k++) cols[15 + k] = ref ? x.map((t) => interpolateOne(own.times, ownColumn(own, k), t)) : ownColumn(own, k);
      for (let k = 0; k < 4; k++) cols[19 + k] = x.map((t) => stepAt((bg.steps as StepEvent[][])[k], t));
    }
    return [x, ...cols];
  }
}

function ownColumn(own: OverlaySeries, k: number): Series {
  return k === 0 ? own.bt : k === 1 ? own.et : k === 2 ? own.btRor : own.etRor;
}

/** The value of the last event at or before t (events sorted by time); null before the first. */
function stepAt(events: StepEvent[], t: number): number | null {
  let lo = 0;
  let hi = events.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (events[mid].timestamp <= t) lo = mid + 1;
    else hi = mid;
  }
  return lo === 0 ? null : events[lo - 1].value;
}
