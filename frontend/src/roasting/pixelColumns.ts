// The live charts draw no more points than the plot has pixel columns. A
// 30-minute roast at a 50 ms poll holds 36,000 points per series, 30 or more
// to every pixel; redrawing them all each frame made the page's cost grow
// with the roast. Per pixel column each series keeps its minimum and its
// maximum (in the order they came), so every peak and dip still shows; where
// the line from the column before to the column's last point already passes
// within a pixel of every value in it, for every series, that last point
// alone stands for the column. The column holding the first point and the one holding the
// last (the curve's live tip) keep all their points, and a point at an
// event's time stays its own point, so a marker sits where the curve passes.
// Only the chart's data is reduced: the recording keeps every point.
//
// The work follows the change: new points redo the last column or two; the
// whole series is reduced again only when the x range, the plot's width or
// the events move, or the data changed from its start.

import type uPlot from 'uplot';
import type { ChangeLog, ChartData } from './chartSeries';
import { lowerBound, type Series } from '../model/curveMath';

export interface PlotView {
  range: [number, number];
  /** The plot's width in device pixels. */
  width: number;
  /** x values drawn exactly, ascending: the events' times. */
  keep: number[];
  /** Device pixels per unit of each data column's y scale: 0 for a hidden series; one not given always keeps minimum and maximum. */
  unitPixels: number[];
}

// A run is the source points [start, next run's start) drawn in one pixel column.
export class PixelColumnReducer {
  private source: ChartData | null = null;
  private generation = -1;
  private view: PlotView = { range: [0, 0], width: 0, keep: [], unitPixels: [] };
  // Per series while a column is reduced: lowest, highest and last value, and where.
  private low: number[] = [];
  private high: number[] = [];
  private lowAt: number[] = [];
  private highAt: number[] = [];
  private lastAt: number[] = [];
  private out: ChartData = [[]];
  private runStarts: number[] = [];
  private runOutStarts: number[] = [];
  private result: ChartData | null = null;

  /** The data to draw: `data` reduced for `view`; the same array until either changes. */
  reduce(data: ChartData, changes: ChangeLog, view: PlotView): ChartData {
    const [min, max] = view.range;
    if (!(view.width > 0 && max > min)) return data;
    const viewMoved = !sameView(view, this.view);
    let from = viewMoved || this.result === null || data.length !== this.out.length ? 0 : changes.changedFrom(this.generation);
    if (from === Infinity && data === this.source) return this.result as ChartData;
    // A new array without a logged change (a curve's extension recomputed): redo the tail.
    if (from === Infinity) from = this.runStarts.length > 0 ? this.runStarts[this.runStarts.length - 1] : 0;
    this.source = data;
    this.generation = changes.generation;
    this.view = view;
    if (from === 0) this.out = data.map(() => []) as unknown as ChartData;
    this.rescan(data, from);
    this.result = [...this.out] as ChartData;
    return this.result;
  }

  private rescan(data: ChartData, from: number): void {
    const x = data[0];
    const n = x.length;
    // Back to the start of the run holding `from − 1`: x[from] closed it, and
    // a changed x[from] (a new point where the background's later times were)
    // may fall in its column.
    let run = lowerBound(this.runStarts, from) - 1;
    if (run < 0) run = 0;
    const start = run < this.runStarts.length ? this.runStarts[run] : 0;
    const outStart = run < this.runOutStarts.length ? this.runOutStarts[run] : 0;
    this.runStarts.length = run;
    this.runOutStarts.length = run;
    for (const column of this.out) column.length = outStart;

    const [min, max] = this.view.range;
    const scale = this.view.width / (max - min);
    const pixel = (v: number) => Math.floor((v - min) * scale);
    const keep = this.view.keep;
    let k = lowerBound(keep, x[start]);
    let i = start;
    while (i < n) {
      while (k < keep.length && keep[k] < x[i]) k++;
      let j = i + 1;
      if (!(k < keep.length && keep[k] === x[i])) {
        const column = pixel(x[i]);
        while (j < n && pixel(x[j]) === column && !(k < keep.length && keep[k] <= x[j])) j++;
      }
      this.runStarts.push(i);
      this.runOutStarts.push(this.out[0].length);
      if (i === 0 || j === n || j - i <= 2) this.copy(data, i, j);
      else this.minMax(data, i, j);
      i = j;
    }
  }

  private copy(data: ChartData, from: number, to: number): void {
    for (let c = 0; c < data.length; c++) {
      const source = data[c] as Series;
      const target = this.out[c] as Series;
      for (let i = from; i < to; i++) target.push(source[i] ?? null);
    }
  }

  private minMax(data: ChartData, from: number, to: number): void {
    let flat = true;
    for (let c = 1; c < data.length; c++) {
      const source = data[c] as Series;
      let low = Infinity;
      let high = -Infinity;
      let lowAt = -1;
      let highAt = -1;
      let lastAt = -1;
      for (let i = from; i < to; i++) {
        const v = source[i];
        if (v === null || v === undefined) continue;
        lastAt = i;
        if (v < low) {
          low = v;
          lowAt = i;
        }
        if (v > high) {
          high = v;
          highAt = i;
        }
      }
      this.low[c] = low;
      this.high[c] = high;
      this.lowAt[c] = lowAt;
      this.highAt[c] = highAt;
      this.lastAt[c] = lastAt;
      if (lowAt >= 0 && !lineCovers(this.out[c] as Series, low, high, source[lastAt] as number, this.view.unitPixels[c])) flat = false;
    }
    if (flat) {
      // Like a minimum and maximum, a gap shorter than the column is not drawn.
      this.out[0].push(data[0][to - 1]);
      for (let c = 1; c < data.length; c++) (this.out[c] as Series).push(this.lastAt[c] < 0 ? null : (data[c] as Series)[this.lastAt[c]]);
      return;
    }
    this.out[0].push(data[0][from], data[0][to - 1]);
    for (let c = 1; c < data.length; c++) {
      const target = this.out[c] as Series;
      const [low, high, lowAt, highAt] = [this.low[c], this.high[c], this.lowAt[c], this.highAt[c]];
      if (lowAt < 0) target.push(null, null);
      else if (lowAt <= highAt) target.push(low, high);
      else target.push(high, low);
    }
  }
}

/** Whether the line from the last value drawn to `last` passes within a pixel of `low` and `high`. */
function lineCovers(drawn: Series, low: number, high: number, last: number, unitPixels = Infinity): boolean {
  const previous = drawn.length > 0 ? drawn[drawn.length - 1] : null;
  const from = previous === null || previous === undefined ? last : Math.min(previous, last);
  const to = previous === null || previous === undefined ? last : Math.max(previous, last);
  // NaN (an unknown scale) is never below a pixel.
  return (from - low) * unitPixels < 1 && (high - to) * unitPixels < 1;
}

/** Device pixels per unit of each series' y scale as the chart stands; 0 for a hidden series. */
export function unitPixelsOf(u: uPlot): number[] {
  return u.series.map((series, i) => {
    if (i > 0 && series.show === false) return 0;
    const scale = i === 0 ? undefined : u.scales[series.scale ?? 'y'];
    const span = scale && scale.min != null && scale.max != null ? scale.max - scale.min : 0;
    return span > 0 ? u.bbox.height / span : Infinity;
  });
}

/** The events' x values on a chart whose x is measured from t0, ascending. */
export function eventTimes(events: Array<{ time: number }>, t0: number): number[] {
  return events.map((e) => e.time - t0).sort((a, b) => a - b);
}

function sameView(a: PlotView, b: PlotView): boolean {
  if (a.range[0] !== b.range[0] || a.range[1] !== b.range[1] || a.width !== b.width) return false;
  return sameValues(a.keep, b.keep) && sameValues(a.unitPixels, b.unitPixels);
}

function sameValues(a: number[], b: number[]): boolean {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}
