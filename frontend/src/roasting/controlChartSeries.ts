// What the control chart under the roast chart is given in the split
// layout: the control steps of the recording and of the background curve,
// taken from the roast chart's own columns, and its 0-based y range.

import { SERIES_SPECS, type MainControl } from '../model/chartConfig';
import type { ChartData } from './chartSeries';
import type { Series } from '../model/curveMath';
import type { OverlayCurve } from '../model/overlayCurve';

export interface ControlSeries {
  label: string;
  /** The roast chart's series (0-based, without x) it draws; colour and channel come from there. */
  column: number;
}

export const CONTROL_SERIES: ControlSeries[] = [
  { label: 'Power', column: 3 },
  { label: 'Power SP', column: 4 },
  { label: 'Speed', column: 5 },
  { label: 'Pressure', column: 6 },
  { label: 'Pressure SP', column: 7 },
  { label: 'Bg Power', column: 19 },
  { label: 'Bg Fan', column: 20 },
  { label: 'Bg Damper', column: 21 },
  { label: 'Bg Drum', column: 22 },
];

/** The control chart's data: the roast chart's x and the columns above, shared, not copied. */
export function controlChartData(data: ChartData): ChartData {
  return [data[0], ...CONTROL_SERIES.map((s) => data[s.column + 1] as Series)];
}

/**
 * Whether control series n is drawn: a series whose control stays on the
 * main chart is hidden here; background series need a loaded, visible
 * background (its series switches do not apply).
 */
export function controlSeriesShown(index: number, mainOnly: MainControl[], backgroundShown: boolean): boolean {
  const spec = SERIES_SPECS[CONTROL_SERIES[index].column];
  if (spec.overlay === 'background' && !backgroundShown) return false;
  return !(spec.split && spec.split !== 'always' && mainOnly.includes(spec.split));
}

const roundUp20 = (v: number) => Math.ceil(v / 20) * 20;

/**
 * The y maximum: the given one rounded up to 20, else the largest value
 * rounded up to 20, at least 20. The reference curve's control steps painted
 * over the chart count too, so that they are not cut off at the top.
 */
export function controlYMax(given: number | null, data: ChartData, reference: OverlayCurve | null = null): number {
  if (given !== null) return roundUp20(given);
  let largest = 0;
  for (const e of reference?.controlEvents ?? []) if (e.value > largest) largest = e.value;
  for (let k = 1; k < data.length; k++) {
    for (const v of data[k] as Series) if (v !== null && v > largest) largest = v;
  }
  return Math.max(20, roundUp20(largest));
}

/** Ticks from 0 to the maximum, every 40 above 100, else every 20. */
export function controlYTicks(max: number): number[] {
  const step = max > 100 ? 40 : 20;
  const out: number[] = [];
  for (let v = 0; v <= max + 1e-9; v += step) out.push(v);
  return out;
}
