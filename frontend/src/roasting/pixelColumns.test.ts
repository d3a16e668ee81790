import { describe, expect, it } from 'vitest';
import { ChartSeriesBuilder, type ChangeLog, type ChartData } from './chartSeries';
import type { Series } from '../model/curveMath';
import { PixelColumnReducer, type PlotView } from './pixelColumns';
import type { RecordedPoint } from '../model/roastRecords';
import { overlayCurveFromImport, type OverlayCurve } from '../model/overlayCurve';

// Data that changed wholly at every call: the reducer redoes everything.
const unknown: ChangeLog = { generation: 0, changedFrom: () => 0 };

// x every `dt` seconds; a rising curve with noise, a series with a gap, a step series.
function dense(count: number, dt: number): ChartData {
  const x = Array.from({ length: count }, (_, i) => i * dt);
  const noisy: Series = x.map((t, i) => 100 + t / 10 + ((i * 7919) % 13) - 6);
  const gappy: Series = x.map((t) => (t > 300 && t < 320 ? null : t < 60 ? null : Math.sin(t / 40) * 10));
  const steps: Series = x.map((t) => (Math.floor(t / 97) % 2 === 0 ? 60 : 75));
  return [x, noisy, gappy, steps];
}

// Per pixel column: the lowest and highest value of each series, null for an empty column.
function extremes(data: ChartData, view: PlotView): Map<number, Array<[number, number] | null>> {
  const [min, max] = view.range;
  const columns = new Map<number, Array<[number, number] | null>>();
  data[0].forEach((t, i) => {
    const column = Math.floor((t - min) * (view.width / (max - min)));
    const row = columns.get(column) ?? data.slice(1).map(() => null);
    data.slice(1).forEach((series, s) => {
      const v = series[i];
      if (v === null || v === undefined) return;
      const seen = row[s];
      row[s] = seen ? [Math.min(seen[0], v), Math.max(seen[1], v)] : [v, v];
    });
    columns.set(column, row);
  });
  return columns;
}

describe('reducing chart data to the pixel columns', () => {
  const view: PlotView = { range: [-60, 1860], width: 1100, keep: [], unitPixels: [] };

  it('keeps every point when each pixel holds at most one', () => {
    const data = dense(1000, 1.8);
    expect(new PixelColumnReducer().reduce(data, unknown, view)).toEqual(data);
  });

  it('draws 18,000 points as at most two per pixel column with every column minimum and maximum, first and last exact', () => {
    const data = dense(18000, 0.1);
    const keep = [data[0][1234], data[0][4567]];
    const reduced = new PixelColumnReducer().reduce(data, unknown, { ...view, keep });
    expect(reduced[0].length).toBeLessThanOrEqual(2 * 1100 + 2 * keep.length + 20);
    expect(extremes(reduced, view)).toEqual(extremes(data, view));
    for (const [i, at] of [
      [0, 0],
      [data[0].length - 1, reduced[0].length - 1],
    ]) {
      expect(reduced.map((column) => column[at])).toEqual(data.map((column) => column[i]));
    }
    // An event's point is drawn where it is, with its values.
    for (const t of keep) {
      const i = data[0].findIndex((v) => v === t);
      const at = reduced[0].indexOf(t);
      expect(at).toBeGreaterThan(0);
      expect(reduced.map((column) => column[at])).toEqual(data.map((column) => column[i]));
    }
    // A gap wider than a pixel column or two stays a gap.
    const inGap = reduced[0].map((t, i) => [t, reduced[2][i]] as const).filter(([t]) => t > 302 && t < 318);
    expect(inGap.length).toBeGreaterThan(10);
    expect(inGap.every(([, v]) => v === null)).toBe(true);
  });

  it('draws a column as its last point where the line into it already covers its values', () => {
    const x = Array.from({ length: 18000 }, (_, i) => i * 0.1);
    const slow: Series = x.map((t) => 100 + t / 10);
    const steep: Series = x.map((t) => 100 + 20 * Math.sin(t / 15));
    const steps: Series = x.map((t) => (Math.floor(t / 97) % 2 === 0 ? 60 : 75));
    const spikes: Series = x.map((_, i) => (i % 500 === 250 ? 130 : 100));
    const hiddenNoise: Series = x.map((_, i) => (i * 7919) % 13);
    const data: ChartData = [x, slow, steep, steps, spikes, hiddenNoise];
    // 1.5 pixels per degree; the noise is not drawn.
    const px = 1.5;
    const reduced = new PixelColumnReducer().reduce(data, unknown, { ...view, unitPixels: [0, px, px, px, px, 0] });
    // Only the columns with a spike need two points.
    expect(reduced[0].length).toBeLessThan(1100 * 1.2);
    // Every value of every drawn series lies within a pixel of what the reduced
    // line covers in its column: its points there and the segment coming in.
    const [min, max] = view.range;
    const columnOf = (t: number) => Math.floor((t - min) * (view.width / (max - min)));
    for (let s = 1; s <= 4; s++) {
      const covered = new Map<number, [number, number]>();
      reduced[0].forEach((t, i) => {
        const here = [reduced[s][i], i > 0 ? reduced[s][i - 1] : null].filter((v): v is number => v !== null);
        const seen = covered.get(columnOf(t)) ?? [Infinity, -Infinity];
        covered.set(columnOf(t), [Math.min(seen[0], ...here), Math.max(seen[1], ...here)]);
      });
      for (const [column, row] of extremes(data, view)) {
        const [low, high] = row[s - 1] as [number, number];
        const [from, to] = covered.get(column) ?? [NaN, NaN];
        expect((from - low) * px, `series ${s} column ${column}`).toBeLessThan(1);
        expect((high - to) * px, `series ${s} column ${column}`).toBeLessThan(1);
      }
    }
  });

  it('keeps the order of minimum and maximum inside a column', () => {
    // Before the first column, forty points in it, two after it.
    const x = [-0.5, ...Array.from({ length: 40 }, (_, i) => i / 40), 5, 9];
    const values: Series = x.map((_, i) => (i === 11 ? 9 : i === 31 ? 1 : 5));
    const reduced = new PixelColumnReducer().reduce([x, values], unknown, { range: [0, 10], width: 10, keep: [], unitPixels: [] });
    expect(reduced).toEqual([
      [-0.5, 0, 39 / 40, 5, 9],
      [5, 9, 1, 5, 5],
    ]);
  });

  it.each<[string, (view: PlotView) => PlotView]>([
    ['the axis grows', (v) => ({ ...v, range: [v.range[0], v.range[1] + 60] })],
    ['the plot narrows', (v) => ({ ...v, width: 700 })],
    ['an event is marked', (v) => ({ ...v, keep: [812.3] })],
  ])('reduces again when %s', (_name, change) => {
    const data = dense(18000, 0.1);
    const reducer = new PixelColumnReducer();
    const log: ChangeLog = { generation: 1, changedFrom: () => Infinity };
    reducer.reduce(data, log, view);
    const moved = change(view);
    expect(reducer.reduce(data, log, moved)).toEqual(new PixelColumnReducer().reduce(data, unknown, moved));
  });
});

// A roast as the live path records it at 50 ms, with a heat step every
// minute; the beans fall unevenly and turn at `turn` seconds, and the air
// probe reads nothing before `airFrom`.
function roastPoint(i: number, turn = 5, airFrom = 10): RecordedPoint {
  const t = i * 0.05;
  const bt = t < turn ? 200 - t * 20 + 15 * Math.sin(t * 4) : 200 - turn * 20 + (t - turn) * 0.5;
  const et = t < airFrom ? null : 230 + Math.sin(t / 30) * 5;
  return { timestamp: t, bt, et, power: Math.floor(t / 60) % 2 ? 70 : 60, drumSpeed: 60, pressure: 20 } as RecordedPoint;
}

describe('reducing the live series point by point', () => {
  // Both rewrite rates already drawn: a turning point that moves after the
  // rates appeared (2 s), and the air rate's first value filling its head.
  it.each([
    ['a late turning point', 5, 0],
    ['a late air probe', 1, 10],
  ])('gives at every frame what a full reduction of the same data gives: %s', (_name, turn, airFrom) => {
    const builder = new ChartSeriesBuilder();
    const live = new PixelColumnReducer();
    const points: RecordedPoint[] = [];
    // A degree is a pixel; a degree per second of rate is ten.
    const unitPixels = Array.from({ length: 24 }, (_, c) => (c === 9 || c === 10 ? 10 : 1));
    const view: PlotView = { range: [0, 300], width: 800, keep: [], unitPixels };
    // Frames of 1 to 40 new points, as a busy page would take them.
    for (let i = 0, frame = 1; i < 5000; frame = (frame * 7) % 40 || 1) {
      for (let k = 0; k < frame && i < 5000; k++) points.push(roastPoint(i++, turn, airFrom));
      builder.update({ points, chargeTime: null, reference: null, background: null, radius: 3, period: 2, emptyRange: [0, 300] });
      const drawn = live.reduce(builder.data(), builder, view);
      if (points.length % 7 === 0 || points.length === 5000) expect(drawn).toEqual(new PixelColumnReducer().reduce(builder.data(), unknown, view));
    }
    expect(live.reduce(builder.data(), builder, view)[0].length).toBeLessThan(2 * 800 + 10);
  });

  it('returns the same array while nothing changed', () => {
    const builder = new ChartSeriesBuilder();
    const points = Array.from({ length: 3000 }, (_, i) => roastPoint(i));
    builder.update({ points, chargeTime: null, reference: null, background: null, radius: 3, period: 20, emptyRange: [0, 300] });
    const reducer = new PixelColumnReducer();
    const view: PlotView = { range: [0, 300], width: 800, keep: [], unitPixels: [] };
    const first = reducer.reduce(builder.data(), builder, view);
    expect(reducer.reduce(builder.data(), builder, { ...view, keep: [], unitPixels: [] })).toBe(first);
  });
});

// A small deterministic generator (mulberry32): the same seed, the same sequence.
function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A loaded roast on 2-second steps to `duration`, with heat steps.
function backgroundCurve(duration: number): OverlayCurve {
  const n = Math.floor(duration / 2) + 1;
  const curve_points = Array.from({ length: n }, (_, i) => {
    const t = i * 2;
    return { timestamp: t, bt: 200 - 100 * Math.exp(-t / 40) + t * 0.2, et: 230 + t * 0.05, extra_channels: {} };
  });
  return overlayCurveFromImport(
    {
      success: true,
      name: 'bg',
      curve_points,
      point_count: n,
      first_crack_time: null,
      drop_time: duration,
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
        { timestamp: 0, eventType: 'power', value: 50 },
        { timestamp: 121, eventType: 'power', value: 70 },
      ],
      total_roast_time: duration,
      weight: null,
      roaster_name: null,
      sampling_interval: 2,
    },
    '/tmp/bg.alog',
  );
}

describe('reducing live data step by step against a full reduction', () => {
  // Each frame takes one of: new points (most often), a background loaded or
  // removed, an event marked, the plot resized or its axis moved, the
  // recording cut back (a new, shorter list), or nothing new.
  it.each([1, 2, 3, 4])('gives at every frame what a full reduction gives (seed %i)', (seed) => {
    const random = seeded(seed);
    const pick = <T>(items: T[]) => items[Math.floor(random() * items.length)];
    const backgrounds = [backgroundCurve(400), backgroundCurve(90)];
    const builder = new ChartSeriesBuilder();
    const live = new PixelColumnReducer();
    let points: RecordedPoint[] = [];
    let background: OverlayCurve | null = pick(backgrounds);
    let next = 0;
    const unitPixels = Array.from({ length: 24 }, () => 0.5 + random() * 4);
    let view: PlotView = { range: [-10, 400], width: 600, keep: [], unitPixels };
    for (let frame = 0; frame < 300; frame++) {
      const step = random();
      if (step < 0.7) {
        for (let k = 1 + Math.floor(random() * 40); k > 0; k--) {
          // Polls of about 50 ms with jitter.
          points.push(roastPoint(next++));
          points[points.length - 1] = { ...points[points.length - 1], timestamp: next * 0.05 + random() * 0.02 };
        }
      } else if (step < 0.76) background = background ? null : pick(backgrounds);
      else if (step < 0.82 && points.length > 0) {
        const at = pick(points).timestamp;
        view = { ...view, keep: [...view.keep, at].sort((a, b) => a - b) };
      } else if (step < 0.88) view = { ...view, width: pick([300, 600, 1100]), range: [-10, pick([300, 400, 520])] };
      else if (step < 0.92) {
        points = points.slice(0, Math.floor(random() * points.length));
        next = points.length;
      }
      builder.update({ points, chargeTime: null, reference: null, background, radius: 3, period: 2, emptyRange: [0, 300] });
      const drawn = live.reduce(builder.data(), builder, view);
      expect(drawn, `frame ${frame}`).toEqual(new PixelColumnReducer().reduce(builder.data(), unknown, view));
    }
  });

  it('draws a long roast with a background in about two points per pixel column', () => {
    const builder = new ChartSeriesBuilder();
    const live = new PixelColumnReducer();
    const points: RecordedPoint[] = [];
    const background = backgroundCurve(400);
    const view: PlotView = { range: [0, 400], width: 800, keep: [], unitPixels: [] };
    for (let i = 0; i < 7000; i++) {
      points.push(roastPoint(i));
      builder.update({ points, chargeTime: null, reference: null, background, radius: 3, period: 2, emptyRange: [0, 300] });
      live.reduce(builder.data(), builder, view);
    }
    // The background's own 2 s steps past the recording are drawn as they are.
    expect(live.reduce(builder.data(), builder, view)[0].length).toBeLessThan(2 * 800 + 10);
  });
});
