import type uPlot from 'uplot';
import { describe, expect, it } from 'vitest';
import { DEFAULT_CHART_COLORS, type MainControl } from '../model/chartConfig';
import { controlChartOptions } from './chartOptions';
import { ChartSeriesBuilder, type ChartData } from './chartSeries';
import { CONTROL_SERIES, controlChartData, controlSeriesShown, controlYMax, controlYTicks } from './controlChartSeries';
import { overlayCurveFromImport } from '../model/overlayCurve';
import type { RecordedPoint } from '../model/roastRecords';

const LABELS = ['Power', 'Power SP', 'Speed', 'Pressure', 'Pressure SP', 'Bg Power', 'Bg Fan', 'Bg Damper', 'Bg Drum'];

function point(t: number): RecordedPoint {
  return {
    sessionId: 'live',
    timestamp: t,
    bt: 150,
    et: 200,
    ror: 0,
    power: 60 + t,
    drumSpeed: 40 + t,
    pressure: 20 + t,
    dbBlocks: [{ dbNumber: 0, rawHex: '', byteCount: 4, parsed: { burner_set: 70 + t, damper_set: 30 + t, air_set: 999 } }],
  };
}

const background = overlayCurveFromImport(
  {
    success: true,
    name: 'bg',
    curve_points: [0, 1, 2, 3, 4, 5].map((t) => ({ timestamp: t, bt: 100, et: 200, extra_channels: {} })),
    point_count: 6,
    first_crack_time: null,
    drop_time: null,
    turning_point_time: null,
    dry_end_time: null,
    charge_bt: null,
    charge_et: null,
    tp_bt: null,
    dry_end_bt: null,
    fc_bt: null,
    drop_bt: null,
    phases: null,
    control_events: [
      { timestamp: 0, eventType: 'power', value: 1 },
      { timestamp: 0, eventType: 'fan', value: 2 },
      { timestamp: 0, eventType: 'damper', value: 3 },
      { timestamp: 0, eventType: 'drum', value: 4 },
    ],
    total_roast_time: null,
    weight: null,
    roaster_name: null,
    sampling_interval: 1,
  },
  '/tmp/bg.alog',
);

describe('control chart data', () => {
  it('takes x and the control columns of the roast chart, background extension included', () => {
    const builder = new ChartSeriesBuilder();
    const points = [point(0), point(1), point(2)];
    builder.update({ points, chargeTime: 1, reference: null, background, radius: 0, period: 20, emptyRange: [0, 1020] });
    const [x, ...series] = controlChartData(builder.data());
    // Seconds from CHARGE, then the background's later times.
    expect(x).toEqual([-1, 0, 1, 2, 3, 4, 5]);
    const recorded = (values: number[]) => [...values, null, null, null, null];
    expect(series).toEqual([
      recorded([60, 61, 62]),
      recorded([70, 71, 72]),
      recorded([40, 41, 42]),
      recorded([20, 21, 22]),
      recorded([30, 31, 32]),
      [null, 1, 1, 1, 1, 1, 1],
      [null, 2, 2, 2, 2, 2, 2],
      [null, 3, 3, 3, 3, 3, 3],
      [null, 4, 4, 4, 4, 4, 4],
    ]);
  });

  it('shares the columns instead of copying them', () => {
    const builder = new ChartSeriesBuilder();
    builder.update({ points: [point(0)], chargeTime: null, reference: null, background: null, radius: 0, period: 20, emptyRange: [0, 1020] });
    const data = builder.data();
    const picked = controlChartData(data);
    expect(picked[0]).toBe(data[0]);
    CONTROL_SERIES.forEach((s, i) => expect(picked[i + 1]).toBe(data[s.column + 1]));
  });
});

describe('control series shown', () => {
  const shown = (mainOnly: MainControl[], bg: boolean) =>
    LABELS.filter((_, i) => controlSeriesShown(i, mainOnly, bg));
  it.each<[string, MainControl[], boolean, string[]]>([
    ['everything here, background shown', [], true, LABELS],
    ['no background: only the recording', [], false, LABELS.slice(0, 5)],
    ['burner stays on the main chart', ['power'], true, ['Speed', 'Pressure', 'Pressure SP', 'Bg Fan', 'Bg Damper', 'Bg Drum']],
    ['drum and damper stay on the main chart', ['speed', 'pressure'], true, ['Power', 'Power SP', 'Bg Power', 'Bg Fan']],
    ['all three stay, no background', ['power', 'speed', 'pressure'], false, []],
  ])('%s', (_name, mainOnly, bg, expected) => {
    expect(shown(mainOnly, bg)).toEqual(expected);
  });
});

describe('control chart y range', () => {
  const data = (...series: Array<Array<number | null>>): ChartData => [series[0]?.map((_, i) => i) ?? [], ...series];
  it.each<[string, number | null, ChartData, number]>([
    ['given maximum rounded up to 20', 120, data([500]), 120],
    ['given maximum between multiples', 101, data([]), 120],
    ['largest value of all series', null, data([10, 55], [null, 73]), 80],
    ['a multiple of 20 stays', null, data([40]), 40],
    ['no values: at least 20', null, data([null, null]), 20],
    ['small values: at least 20', null, data([3]), 20],
  ])('%s', (_name, given, values, expected) => {
    expect(controlYMax(given, values)).toBe(expected);
  });

  it('makes room for the reference curve’s control steps unless a maximum is given', () => {
    const reference = { ...background, controlEvents: [{ timestamp: 10, eventType: 'drum', value: 95 }] };
    expect(controlYMax(null, data([40]), reference)).toBe(100);
    expect(controlYMax(null, data([40]), null)).toBe(40);
    expect(controlYMax(60, data([40]), reference)).toBe(60);
  });

  it.each<[number, number[]]>([
    [20, [0, 20]],
    [100, [0, 20, 40, 60, 80, 100]],
    [120, [0, 40, 80, 120]],
    [180, [0, 40, 80, 120, 160]],
  ])('ticks up to %d', (max, ticks) => {
    expect(controlYTicks(max)).toEqual(ticks);
  });
});

describe('control chart options', () => {
  const options = controlChartOptions({
    width: 800,
    height: 120,
    colors: DEFAULT_CHART_COLORS,
    lineWidth: 3,
    timeStep: 60,
    xRange: () => [-5, 1020],
    yMax: 120,
    dark: true,
    shown: LABELS.map((label) => label !== 'Speed'),
    backgroundOpacity: 0.5,
    draw: () => {},
  });

  it('draws the nine control series as steps in their colours, background ones at its opacity', () => {
    const series = options.series.slice(1);
    expect(series.map((s) => s.label)).toEqual(LABELS);
    expect(series.map((s) => s.stroke)).toEqual([
      '#40c9a2',
      '#60d6d6',
      '#f07020',
      '#b07ee8',
      '#d8b4fe',
      'rgba(64,201,162,0.5)',
      'rgba(126,200,227,0.5)',
      'rgba(176,126,232,0.5)',
      'rgba(240,112,32,0.5)',
    ]);
    expect(series.every((s) => s.width === 3 && s.scale === 'y' && typeof s.paths === 'function')).toBe(true);
    expect(series.map((s) => s.show)).toEqual(LABELS.map((label) => label !== 'Speed'));
  });

  it('has the shared x range, y from 0, a 50-pixel y axis, a 30-pixel x axis and the margins', () => {
    expect(options.height).toBe(120);
    const xRange = options.scales?.x?.range as uPlot.Range.Function;
    expect(xRange({} as uPlot, 0, 0, 'x')).toEqual([-5, 1020]);
    expect(options.scales?.y?.range).toEqual([0, 120]);
    expect(options.padding).toEqual([8, 50, null, null]);
    expect(options.axes?.map((a) => [a.scale, a.size])).toEqual([
      ['x', 30],
      ['y', 50],
    ]);
    expect(options.legend?.show).toBe(false);
  });
});
