import { describe, expect, it } from 'vitest';
import { ChartSeriesBuilder, SERIES_COUNT, type SeriesInput } from './chartSeries';
import { parsedValue } from './controlEvents';
import {
  computeRor,
  estimateTurningPoint,
  hideBefore,
  interpolateAt,
  smoothTriangular,
  stepValuesAt,
  type Series,
} from '../model/curveMath';
import type { ImportResult } from '../bindings/importExport';
import { overlayCurveFromImport, overlaySeries, type OverlayCurve } from '../model/overlayCurve';
import type { RecordedPoint } from '../model/roastRecords';

// The chart's data as the roast chart defines it, computed from scratch.
function fullSeries(input: SeriesInput): Series[] {
  const { points, reference: ref, background: bg, radius, period } = input;
  const t0 = input.chargeTime ?? 0;
  const recX = points.map((p) => p.timestamp - t0);
  const last = recX[recX.length - 1];
  const ext = bg ? bg.timeSeries.filter((t) => t > last) : [];
  const x = recX.concat(ext);
  const pad = (s: Series) => s.concat(new Array(ext.length).fill(null));
  const et = smoothTriangular(points.map((p) => p.et), radius, true);
  const bt = smoothTriangular(points.map((p) => p.bt), radius, true);
  const tp = estimateTurningPoint(points);
  const ror = (v: Series) => hideBefore(recX, computeRor(recX, v, { period, causal: true, radius }), tp ? tp.timestamp - t0 : null);
  const gradient = points.map((p, i) => {
    if (i === 0) return null;
    const dx = recX[i] - recX[i - 1];
    const a = points[i - 1].bt;
    return dx > 0.1 && p.bt !== null && a !== null ? Math.max(-10, Math.min(10, (p.bt - a) / dx)) : null;
  });
  const cols: Series[] = [
    et,
    bt,
    points.map((p) => parsedValue(p, 'air_set')),
    points.map((p) => p.power ?? null),
    points.map((p) => parsedValue(p, 'burner_set')),
    points.map((p) => p.drumSpeed ?? null),
    points.map((p) => p.pressure ?? null),
    points.map((p) => parsedValue(p, 'damper_set')),
    ror(bt),
    ror(et),
    gradient,
  ].map(pad);
  const over = (curve: OverlayCurve | null) => {
    if (!curve) return [0, 1, 2, 3].map(() => x.map(() => null));
    const own = overlaySeries(curve, radius, period);
    return [own.bt, own.et, own.btRor, own.etRor].map((s) => interpolateAt(own.times, s, x));
  };
  cols.push(...over(ref), ...over(bg));
  for (const kind of ['power', 'fan', 'damper', 'drum']) {
    cols.push(bg ? stepValuesAt(bg.controlEvents.filter((e) => e.eventType === kind), x) : x.map(() => null));
  }
  return [x, ...cols];
}

function expectSame(actual: Series[], expected: Series[], context: string) {
  const mismatches: string[] = [];
  if (actual.length !== SERIES_COUNT + 1) mismatches.push(`${actual.length} columns`);
  actual.forEach((col, c) => {
    if (col.length !== expected[c].length) mismatches.push(`column ${c}: length ${col.length} ≠ ${expected[c].length}`);
    col.forEach((v, i) => {
      const e = expected[c][i];
      const same = e === null || v === null ? v === e : Math.abs(v - e) < 1e-9;
      if (!same && mismatches.length < 5) mismatches.push(`column ${c} index ${i}: ${v} ≠ ${e}`);
    });
  });
  expect(mismatches, context).toEqual([]);
}

function curve(name: string, duration: number, step: number, controls: ImportResult['control_events'] = []): OverlayCurve {
  const n = Math.floor(duration / step) + 1;
  const curve_points = Array.from({ length: n }, (_, i) => {
    const t = i * step;
    return { timestamp: t, bt: 200 - 100 * Math.exp(-t / 40) + t * 0.2, et: 230 + t * 0.05, extra_channels: {} };
  });
  return overlayCurveFromImport(
    {
      success: true,
      name,
      curve_points,
      point_count: n,
      first_crack_time: 480,
      drop_time: duration,
      turning_point_time: 60,
      dry_end_time: 240,
      charge_bt: 200,
      charge_et: 230,
      tp_bt: 95,
      dry_end_bt: null,
      fc_bt: 196,
      drop_bt: 210,
      phases: null,
      control_events: controls,
      total_roast_time: duration,
      weight: 1000,
      roaster_name: null,
      sampling_interval: step,
    },
    `/tmp/${name}.alog`,
  );
}

// A roast-shaped trace with a countdown, jitter, a missing reading and control registers.
function roastPoints(n: number, step = 1, slowStart = 0): RecordedPoint[] {
  return Array.from({ length: n }, (_, i) => {
    const t = -5 + i * step + Math.min(i, slowStart) * step + (i % 3 === 0 ? 0.05 : 0);
    const bt = i === 40 ? null : t < 20 ? 200 : 200 - 100 * (1 - Math.exp(-(t - 20) / 20)) + Math.max(0, t - 60) * 0.3;
    return {
      sessionId: 'live',
      timestamp: t,
      bt,
      et: 220 + (i % 7) * 0.3,
      ror: 0,
      power: i % 50 < 25 ? 60 : 80,
      drumSpeed: 50,
      dbBlocks: [{ dbNumber: 0, rawHex: '', byteCount: 4, parsed: { burner_set: i < 100 ? 55 : 70, damper_set: 30 } }],
    };
  });
}

// Around the lag settling, the first rates, the turning point and the end.
const CHECKED = new Set([3, 20, 21, 45, 90, 150]);

describe('ChartSeriesBuilder', () => {
  const bg = curve('bg', 700, 2, [
    { timestamp: 0, eventType: 'power', value: 50 },
    { timestamp: 121, eventType: 'power', value: 70 },
    { timestamp: 300, eventType: 'drum', value: 60 },
  ]);
  const ref = curve('ref', 600, 1);

  it.each([
    ['no curves, smoothing 3', null, null, 3, 20, 1],
    ['no smoothing, 2 s steps', null, null, 0, 20, 2],
    ['reference and background', ref, bg, 3, 20, 1],
    ['background only, period 0', null, bg, 2, 0, 1, 0],
    ['a slower first few seconds move the lag', null, null, 3, 20, 1, 5],
  ])('matches a from-scratch build after every point: %s', (_name, reference, background, radius, period, step, slowStart = 0) => {
    const all = roastPoints(260, step, slowStart);
    const points: RecordedPoint[] = [];
    const builder = new ChartSeriesBuilder();
    for (let i = 0; i < all.length; i++) {
      points.push(all[i]);
      const input: SeriesInput = { points, chargeTime: null, reference, background, radius, period, emptyRange: [0, 1020] };
      expect(builder.update(input)).toBe(true);
      if (CHECKED.has(i) || i === all.length - 1) expectSame(builder.data(), fullSeries(input), `point ${i}`);
    }
  });

  it('rebuilds on a CHARGE shift and stays right afterwards', () => {
    const all = roastPoints(120);
    const points: RecordedPoint[] = [];
    const builder = new ChartSeriesBuilder();
    let input!: SeriesInput;
    for (let i = 0; i < all.length; i++) {
      points.push(all[i]);
      input = { points, chargeTime: i >= 30 ? 18 : null, reference: ref, background: bg, radius: 3, period: 20, emptyRange: [0, 1020] };
      builder.update(input);
    }
    expectSame(builder.data(), fullSeries(input), 'after CHARGE');
    expect(builder.data()[0][0]).toBeCloseTo(-5 - 18 + 0.05, 9);
  });

  it('reports no change when nothing new arrived', () => {
    const points = roastPoints(10);
    const builder = new ChartSeriesBuilder();
    const input: SeriesInput = { points, chargeTime: null, reference: null, background: null, radius: 3, period: 20, emptyRange: [0, 1020] };
    expect(builder.update(input)).toBe(true);
    const first = builder.data();
    expect(builder.update({ ...input })).toBe(false);
    expect(builder.data()).toBe(first);
  });

  it('without data or curves spans the empty x range with null series', () => {
    const builder = new ChartSeriesBuilder();
    builder.update({ points: [], chargeTime: null, reference: null, background: null, radius: 3, period: 20, emptyRange: [0, 1020] });
    const [x, ...cols] = builder.data();
    expect(x).toEqual([0, 1020]);
    expect(cols.every((c) => c.length === 2 && c[0] === null && c[1] === null)).toBe(true);
  });

  it('without data draws the background on its own times, and a reference extended by the background', () => {
    const builder = new ChartSeriesBuilder();
    builder.update({ points: [], chargeTime: null, reference: null, background: bg, radius: 3, period: 20, emptyRange: [0, 1020] });
    let data = builder.data();
    expect(data[0]).toEqual(bg.timeSeries);
    expect(data[16]).toEqual(overlaySeries(bg, 3, 20).bt);
    expect(data[20][0]).toBe(50);
    expect(data[20][61]).toBe(70); // t = 122 ≥ 121
    builder.update({ points: [], chargeTime: null, reference: ref, background: bg, radius: 3, period: 20, emptyRange: [0, 1020] });
    data = builder.data();
    expect(data[0].length).toBe(ref.timeSeries.length + bg.timeSeries.filter((t) => t > 600).length);
    expect(data[12][data[0].length - 1]).toBeNull();
    expect(data[16][data[0].length - 1]).not.toBeNull();
  });

  it('the live rate of rise ignores the background sampling interval', () => {
    const coarse = curve('coarse', 700, 5);
    const points = roastPoints(120);
    const withBg = new ChartSeriesBuilder();
    const without = new ChartSeriesBuilder();
    const base = { points, chargeTime: null, reference: null, radius: 3, period: 20, emptyRange: [0, 1020] as [number, number] };
    withBg.update({ ...base, background: coarse });
    without.update({ ...base, background: null });
    expect(withBg.data()[9].slice(0, 120)).toEqual(without.data()[9]);
  });
});
