// uPlot options of the roast chart: 23 series on a seconds-from-CHARGE x
// axis, the temperature scale on the left and rate of rise on the right.

import uPlot from 'uplot';
import type { AxisSetting, ChartAppearance, ChartColors } from './chartConfig';
import { SERIES_SPECS, withOpacity } from './chartConfig';
import { formatClock } from './timeText';

export interface ChartBuild {
  width: number;
  height: number;
  colors: ChartColors;
  appearance: ChartAppearance;
  measurementAxis: AxisSetting;
  rorAxis: AxisSetting;
  timeStep: number;
  xRange: [number, number];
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

export function roastChartOptions(b: ChartBuild): uPlot.Options {
  const text = b.dark ? '#fafafa' : '#18181b';
  const grid = b.dark ? 'rgba(161,161,170,0.15)' : 'rgba(113,113,122,0.2)';
  const stepped = uPlot.paths.stepped?.({ align: 1 });
  const series: uPlot.Series[] = [
    {},
    ...SERIES_SPECS.map((spec, i) => {
      const base = b.colors[spec.color];
      const stroke = spec.overlay === 'background' ? withOpacity(base, b.backgroundOpacity) : base;
      return {
        label: spec.label,
        scale: spec.scale,
        stroke,
        width: b.appearance.lineWidth,
        points: { show: false },
        show: b.shown[i],
        spanGaps: false,
        ...(spec.steps && stepped ? { paths: stepped } : {}),
        ...(spec.fill && b.appearance.colorGradients ? { fill: verticalGradient(base) } : {}),
      } satisfies uPlot.Series;
    }),
  ];
  const m = b.measurementAxis;
  const r = b.rorAxis;
  const step = b.timeStep > 0 ? b.timeStep : 60;
  return {
    width: b.width,
    height: b.height,
    legend: { show: false },
    cursor: { show: true, points: { show: false } },
    scales: {
      x: { time: false, auto: false, range: [b.xRange[0], b.xRange[1]] },
      y: { auto: false, range: [m.min, m.max + m.step] },
      ror: { auto: false, range: [r.min, r.max] },
    },
    axes: [
      {
        scale: 'x',
        stroke: text,
        font: TICK_FONT,
        labelFont: AXIS_FONT,
        size: 36,
        space: 50,
        incrs: [1, 2, 5, 10].map((k) => k * step),
        values: (_u, splits) => splits.map((v) => formatClock(v)),
        grid: { stroke: grid, width: 1 },
        ticks: { stroke: grid, width: 1 },
      },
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
