// uPlot options of the two live charts. Both share the x axis (seconds
// from CHARGE) and the theme. The roast chart has 23 series, the temperature
// scale on the left and rate of rise on the right; the control chart below
// it the control steps on one 0-based scale.

import uPlot from 'uplot';
import type { AxisSetting, ChartAppearance, ChartColors, SeriesSpec } from '../model/chartConfig';
import { SERIES_SPECS, withOpacity } from '../model/chartConfig';
import { CONTROL_SERIES, controlYTicks } from './controlChartSeries';
import { formatClock } from '../model/timeText';

export interface ChartBuild {
  width: number;
  height: number;
  colors: ChartColors;
  appearance: ChartAppearance;
  measurementAxis: AxisSetting;
  rorAxis: AxisSetting;
  timeStep: number;
  /** The x range now; the chart asks for it whenever its scale is set. */
  xRange: () => [number, number];
  dark: boolean;
  shown: boolean[];
  backgroundOpacity: number;
  draw: (u: uPlot) => void;
}

const AXIS_FONT = '12px Geist, "Geist Sans", sans-serif';
const TICK_FONT = '11px Geist, "Geist Sans", sans-serif';

function verticalGradient(color: string) {
  return (u: uPlot) => {
    const { top, height } = u.bbox;
    const gradient = u.ctx.createLinearGradient(0, top, 0, top + height);
    gradient.addColorStop(0, `${color}30`);
    gradient.addColorStop(1, `${color}00`);
    return gradient;
  };
}

function ink(dark: boolean) {
  return { text: dark ? '#fafafa' : '#18181b', grid: dark ? 'rgba(161,161,170,0.15)' : 'rgba(113,113,122,0.2)' };
}

const stepped = () => uPlot.paths.stepped?.({ align: 1 });

/** One series drawn in a chart colour (at the background opacity for background curves), without point marks. */
function seriesOf(spec: SeriesSpec, colors: ChartColors, lineWidth: number, backgroundOpacity: number, show: boolean): uPlot.Series {
  const base = colors[spec.color];
  return {
    label: spec.label,
    stroke: spec.overlay === 'background' ? withOpacity(base, backgroundOpacity) : base,
    width: lineWidth,
    points: { show: false },
    show,
    spanGaps: false,
  };
}

/** The shared x axis: minutes and seconds, ticks at 1, 2, 5 or 10 time steps at least 50 pixels apart. */
function timeAxis(timeStep: number, dark: boolean, size: number): uPlot.Axis {
  const { text, grid } = ink(dark);
  const step = timeStep > 0 ? timeStep : 60;
  return {
    scale: 'x',
    stroke: text,
    font: TICK_FONT,
    labelFont: AXIS_FONT,
    size,
    space: 50,
    incrs: [1, 2, 5, 10].map((k) => k * step),
    values: (_u, splits) => splits.map((v) => formatClock(v)),
    grid: { stroke: grid, width: 1 },
    ticks: { stroke: grid, width: 1 },
  };
}

// Read from the chart at every scale update: a fixed range array would pin
// the axis for good, uPlot putting it back after every setScale.
const xScale = (range: () => [number, number]): uPlot.Scale => ({ time: false, auto: false, range: () => range() });

export function roastChartOptions(b: ChartBuild): uPlot.Options {
  const { text, grid } = ink(b.dark);
  const steps = stepped();
  const series: uPlot.Series[] = [
    {},
    ...SERIES_SPECS.map((spec, i) => ({
      ...seriesOf(spec, b.colors, b.appearance.lineWidth, b.backgroundOpacity, b.shown[i]),
      scale: spec.scale,
      ...(spec.steps && steps ? { paths: steps } : {}),
      ...(spec.fill && b.appearance.colorGradients ? { fill: verticalGradient(b.colors[spec.color]) } : {}),
    })),
  ];
  const m = b.measurementAxis;
  const r = b.rorAxis;
  return {
    width: b.width,
    height: b.height,
    legend: { show: false },
    cursor: { show: true, points: { show: false } },
    scales: {
      x: xScale(b.xRange),
      y: { auto: false, range: [m.min, m.max + m.step] },
      ror: { auto: false, range: [r.min, r.max] },
    },
    axes: [
      timeAxis(b.timeStep, b.dark, 36),
      {
        scale: 'y',
        stroke: text,
        font: TICK_FONT,
        labelFont: AXIS_FONT,
        size: 50,
        space: 20,
        incrs: [1, 2, 5].map((k) => k * (m.step > 0 ? m.step : 20)),
        grid: { stroke: grid, width: 1 },
        ticks: { stroke: grid, width: 1 },
      },
      {
        scale: 'ror',
        side: 1,
        stroke: text,
        font: `bold ${TICK_FONT}`,
        labelFont: AXIS_FONT,
        size: 50,
        incrs: [r.step > 0 ? r.step : 5],
        grid: { show: false },
        ticks: { stroke: grid, width: 1 },
      },
    ],
    series,
    hooks: { draw: [b.draw] },
  };
}

export interface ControlChartBuild {
  width: number;
  height: number;
  colors: ChartColors;
  lineWidth: number;
  timeStep: number;
  xRange: () => [number, number];
  yMax: number;
  dark: boolean;
  shown: boolean[];
  backgroundOpacity: number;
  draw: (u: uPlot) => void;
}

/** The control chart: its step series on a y scale from 0, right margin lined up with the roast chart's RoR axis. */
export function controlChartOptions(b: ControlChartBuild): uPlot.Options {
  const { text, grid } = ink(b.dark);
  const steps = stepped();
  const series: uPlot.Series[] = [
    {},
    ...CONTROL_SERIES.map((control, i) => ({
      ...seriesOf(SERIES_SPECS[control.column], b.colors, b.lineWidth, b.backgroundOpacity, b.shown[i]),
      label: control.label,
      scale: 'y',
      ...(steps ? { paths: steps } : {}),
    })),
  ];
  return {
    width: b.width,
    height: b.height,
    padding: [8, 50, null, null],
    legend: { show: false },
    cursor: { show: true, points: { show: false } },
    scales: {
      x: xScale(b.xRange),
      y: { auto: false, range: [0, b.yMax] },
    },
    axes: [
      timeAxis(b.timeStep, b.dark, 30),
      {
        scale: 'y',
        stroke: text,
        font: TICK_FONT,
        labelFont: AXIS_FONT,
        size: 50,
        splits: (u) => controlYTicks(u.scales.y.max ?? b.yMax),
        values: (_u, splits) => splits.map((v) => String(Math.round(v))),
        grid: { stroke: grid, width: 1 },
        ticks: { stroke: grid, width: 1 },
      },
    ],
    series,
    hooks: { draw: [b.draw] },
  };
}
