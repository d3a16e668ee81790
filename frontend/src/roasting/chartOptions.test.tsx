import uPlot from 'uplot';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_CHART_SETTINGS } from '../stores/chartSettingsStore';
import { SERIES_SPECS } from '../model/chartConfig';
import { controlChartOptions, roastChartOptions } from './chartOptions';
import { SERIES_COUNT } from './chartSeries';

// happy-dom has no 2D canvas: every drawing call does nothing.
const doNothing = () =>
  new Proxy({} as Record<string | symbol, unknown>, {
    get: (target, key) =>
      key in target ? target[key] : key === 'measureText' ? () => ({ width: 10 }) : key === 'createLinearGradient' ? () => ({ addColorStop() {} }) : () => {},
    set: (target, key, value) => ((target[key] = value), true),
  });

function stubCanvas() {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(doNothing() as unknown as CanvasRenderingContext2D);
  vi.stubGlobal('Path2D', function Path2D() {
    return doNothing();
  });
}

const s = DEFAULT_CHART_SETTINGS;

function dataUpTo(seconds: number): uPlot.AlignedData {
  const x = Array.from({ length: seconds + 1 }, (_, i) => i);
  return [x, ...Array.from({ length: SERIES_COUNT }, () => x.map((t) => 100 + t / 20))];
}

describe('the live charts follow a growing x range after data arrived', () => {
  beforeEach(stubCanvas);
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  const builds: Array<[string, (range: () => [number, number]) => uPlot.Options]> = [
    [
      'roast chart',
      (range) =>
        roastChartOptions({
          width: 800,
          height: 400,
          colors: s.colors,
          appearance: s.appearance,
          measurementAxis: s.measurementAxis,
          rorAxis: s.rorAxis,
          timeStep: 60,
          xRange: range,
          dark: false,
          shown: SERIES_SPECS.map(() => true),
          backgroundOpacity: 0.5,
          draw: () => {},
        }),
    ],
    [
      'control chart',
      (range) =>
        controlChartOptions({
          width: 800,
          height: 120,
          colors: s.colors,
          lineWidth: 2,
          timeStep: 60,
          xRange: range,
          yMax: 100,
          dark: false,
          shown: [true, true, true, true, true, true, true, true, true],
          backgroundOpacity: 0.5,
          draw: () => {},
        }),
    ],
  ];

  it.each(builds)('%s: 0:00–17:00 becomes 0:00–18:00 once the roast passes 17:00', async (_name, build) => {
    const el = document.createElement('div');
    document.body.append(el);
    let range: [number, number] = [0, 1020];
    const options = build(() => range);
    const series = options.series.length - 1;
    const slice = (d: uPlot.AlignedData) => d.slice(0, series + 1) as uPlot.AlignedData;
    const u = new uPlot(options, slice(dataUpTo(1000)), el);
    await Promise.resolve();
    expect([u.scales.x.min, u.scales.x.max]).toEqual([0, 1020]);
    // What a frame does when the range moves: new data, then the new scale.
    range = [0, 1080];
    u.setData(slice(dataUpTo(1021)));
    u.setScale('x', { min: 0, max: 1080 });
    await Promise.resolve();
    expect([u.scales.x.min, u.scales.x.max]).toEqual([0, 1080]);
    u.destroy();
  });
});
