import { describe, expect, it } from 'vitest';
import { channelRangesFromControlMap } from './channelRanges';
import { deriveControlEvents, emptyControlValues, readControlValues } from './controlEvents';
import { createFilterState, filterExtraChannels, filterTemperatures, type FilterState, type TemperatureFilterOptions } from './filters';
import type { RoastingDataPoint } from '../bindings/events';
import { OUTPUTS_WITHOUT_SMOOTHING, VARIED_READINGS } from './filters.fixture';

function stateWith(patch: Partial<FilterState>): FilterState {
  return { ...createFilterState(), ...patch };
}

function point(patch: Partial<RoastingDataPoint>): RoastingDataPoint {
  return { sessionId: 'live', timestamp: 0, bt: 0, et: 0, ror: 0, ...patch };
}

describe('filterTemperatures', () => {
  it.each([
    // name, state, raw, options, expected bt
    ['smooths with w = 1/6 at 0.5', { prevBt: 190, prevEt: 190 }, 200, { duplicateInterpolation: 0.5 }, 190 + 10 / 6],
    ['weight floors at 0.1 at 1', { prevBt: 190, prevEt: 190 }, 200, { duplicateInterpolation: 1 }, 191],
    ['first reading after a fresh state is not smoothed', {}, 200, { duplicateInterpolation: 1 }, 200],
    ['0 after 181 holds the previous value', { prevBt: 181, prevEt: 181, recentBt: [180, 180, 180], recentEt: [180, 180, 180] }, 0, {}, 181],
    ['a 15-degree jump is a spike at level 0', { prevBt: 181, prevEt: 181, recentBt: [180, 180, 180], recentEt: [180, 180, 180] }, 195, {}, 181],
    ['level 5 raises the threshold to 15', { prevBt: 181, prevEt: 181, recentBt: [180, 180, 180], recentEt: [180, 180, 180] }, 195, { spikeFilterLevel: 5 }, 195],
  ])('%s', (_name, patch, raw, options, expected) => {
    const state = stateWith(patch as Partial<FilterState>);
    expect(filterTemperatures({ bt: raw, et: raw }, state, options).bt).toBeCloseTo(expected, 6);
  });

  it('a 0 before any real reading is missing, until a real reading arrives; after it a 0 holds', () => {
    const state = createFilterState();
    // After a fresh state (start, lost connection) a 0 is the back end's "no reading".
    expect(filterTemperatures({ bt: 0, et: 0 }, state)).toEqual({ bt: null, et: null });
    expect(filterTemperatures({ bt: 0, et: 0 }, state)).toEqual({ bt: null, et: null });
    expect(state.recentBt).toEqual([]);
    expect(filterTemperatures({ bt: 181, et: 0 }, state)).toEqual({ bt: 181, et: null });
    // One real reading is enough to hold a dropout; an absent ET probe stays missing.
    expect(filterTemperatures({ bt: 0, et: 0 }, state)).toEqual({ bt: 181, et: null });
    expect(state.recentBt).toEqual([181]);
  });

  it('keeps a dropout 0 out of the window but lets a spike in', () => {
    const state = stateWith({ prevBt: 181, prevEt: 181, recentBt: [180, 180, 180], recentEt: [180, 180, 180] });
    filterTemperatures({ bt: 0, et: 0 }, state);
    expect(state.recentBt).toEqual([180, 180, 180]);
    filterTemperatures({ bt: 195, et: 195 }, state);
    expect(state.recentBt).toEqual([180, 180, 180, 195]);
  });

  it('tests neither of the first two readings for spikes', () => {
    const state = createFilterState();
    expect(filterTemperatures({ bt: 20, et: 20 }, state).bt).toBe(20);
    expect(filterTemperatures({ bt: 200, et: 200 }, state).bt).toBe(200);
  });

  it('drops the oldest value beyond the window size', () => {
    const state = createFilterState();
    for (let i = 1; i <= 8; i++) filterTemperatures({ bt: 100 + i, et: 100 }, state);
    expect(state.recentBt).toEqual([103, 104, 105, 106, 107, 108]);
  });

  it.each([null, Number.NaN, Number.POSITIVE_INFINITY])('treats %s as a missing sample, not as 0', (missing) => {
    const state = stateWith({ prevBt: 181, prevEt: 170, recentBt: [180, 180], recentEt: [170, 170] });
    const out = filterTemperatures({ bt: missing, et: 171 }, state, { duplicateInterpolation: 0.5 });
    expect(out.bt).toBeNull();
    expect(out.et).toBeCloseTo(170 + 1 / 6, 6);
    expect(state.recentBt).toEqual([180, 180]);
    expect(state.prevBt).toBe(181);
  });
});

describe('filterTemperatures with smoothing', () => {
  const run = (readings: readonly (readonly [number | null, number | null])[], options: TemperatureFilterOptions) => {
    const state = createFilterState();
    return readings.map(([bt, et]) => filterTemperatures({ bt, et }, state, options));
  };

  it('blends a reading that passed the spike check: previous 190, window mean 190, raw 200 at 0.5 gives 191.67', () => {
    const state = stateWith({ prevBt: 190, prevEt: 190, recentBt: [188, 190, 192], recentEt: [190, 190] });
    const out = filterTemperatures({ bt: 200, et: 200 }, state, { duplicateInterpolation: 0.5 });
    expect(out.bt).toBeCloseTo(191.67, 2);
    expect(out.et).toBeCloseTo(191.67, 2);
    expect(state.recentBt).toEqual([188, 190, 192, 200]);
  });

  it.each([0, 3] as const)('changes nothing without smoothing (spike filter level %s)', (level) => {
    const out = run(VARIED_READINGS, { duplicateInterpolation: 0, spikeFilterLevel: level }).map((r) => [r.bt, r.et]);
    expect(out).toEqual(OUTPUTS_WITHOUT_SMOOTHING[level]);
  });

  // After a fresh state BT reads first and ET is still missing (0 from the
  // back end, or null) for a few readings before a steady 230.
  it.each([
    [0.1, [0]],
    [0.5, [null]],
    [1, [0, null, 0]],
    [0.5, []],
  ])('ET reaches a steady 230 after a fresh state (interpolation %s, ET first %j)', (interpolation, missing) => {
    const readings: [number, number | null][] = [...missing.map((et): [number, number | null] => [200, et]), ...Array.from({ length: 30 }, (): [number, number] => [200, 230])];
    const out = run(readings, { duplicateInterpolation: interpolation });
    for (const r of out.slice(missing.length)) {
      expect(r.et).toBeCloseTo(230, 6);
      expect(r.bt).toBeCloseTo(200, 6);
    }
  });

  // CHARGE at a 1 s poll: a steady 200, a fall to 100 in 6 s, then a rise of
  // 15 degrees a minute.
  const chargeCurve = (): number[] => [
    ...Array.from({ length: 20 }, () => 200),
    ...Array.from({ length: 6 }, (_, i) => 200 - ((i + 1) * 100) / 6),
    ...Array.from({ length: 300 }, (_, i) => 100 + (i + 1) * 0.25),
  ];

  it.each([0.5, 1])('follows the fall and rise at CHARGE without freezing (interpolation %s)', (interpolation) => {
    const raw = chargeCurve();
    const w = Math.max(0.1, 1 / (1 + interpolation * 10));
    const state = createFilterState();
    const outputs: number[] = [];
    raw.forEach((bt, i) => {
      const window = [...state.recentBt];
      const out = filterTemperatures({ bt, et: 230 }, state, { duplicateInterpolation: interpolation }).bt as number;
      const passed = window.length < 2 || Math.abs(bt - window.reduce((a, b) => a + b, 0) / window.length) <= 10;
      // A reading back within the threshold of its window is always blended in, never held.
      if (i > 0) expect(out, `reading ${i}`).toBeCloseTo(passed ? w * bt + (1 - w) * outputs[i - 1] : outputs[i - 1], 6);
      outputs.push(out);
    });
    // A minute after the fall the output trails the rise by the blend's lag only.
    const lag = (0.25 * (1 - w)) / w;
    for (let i = 26 + 60; i < raw.length; i++) expect(Math.abs(raw[i] - lag - outputs[i]), `reading ${i}`).toBeLessThan(0.5);
  });

  it.each([0.1, 0.5, 1])('holds a single +40 outlier whole on a steady 200 (interpolation %s)', (interpolation) => {
    const out = run([200, 200, 200, 200, 240, 200, 200].map((bt) => [bt, 200] as const), { duplicateInterpolation: interpolation });
    expect(out.map((r) => r.bt)).toEqual([200, 200, 200, 200, 200, 200, 200]);
  });
});

describe('filterExtraChannels', () => {
  it.each([
    ['power 150 is out of the default range', { power: 150 }, null, 'power', undefined],
    ['-1 is always absent', { power: -1 }, { power: { min: -10, max: 10 } }, 'power', undefined],
    ['a burner slider of 0–200 admits 150', { power: 150 }, { power: { min: 0, max: 200 } }, 'power', 150],
    ['pressure may be negative', { pressure: -50 }, null, 'pressure', -50],
    ['null is missing, not 0', { power: null }, null, 'power', undefined],
    ['NaN is missing', { drumSpeed: Number.NaN }, null, 'drumSpeed', undefined],
  ])('%s', (_name, values, ranges, channel, expected) => {
    const out = filterExtraChannels(point(values), ranges as never);
    expect(out[channel as 'power']).toBe(expected);
  });

  it('holds an airflow step for one reading, then lets it through', () => {
    const state = createFilterState();
    const outputs = [40, 40, 40, 95, 95].map((airflow) => filterExtraChannels(point({ airflow }), null, state).airflow);
    expect(outputs).toEqual([40, 40, 40, 40, 95]);
    expect(state.recentExtra.airflow).toEqual([40, 40, 95, 95]);
  });

  it('leaves the window and the held value alone on a missing reading', () => {
    const state = createFilterState();
    for (const power of [50, 52, null, 51]) filterExtraChannels(point({ power }), null, state);
    expect(state.recentExtra.power).toEqual([50, 52, 51]);
    expect(state.prevExtra.power).toBe(51);
  });

  it('passes the other keys unchanged', () => {
    const raw = point({ ror: 12.5, airRor: 3, bt: 150 });
    const out = filterExtraChannels(raw, null, createFilterState());
    expect(out).toMatchObject({ ror: 12.5, airRor: 3, bt: 150 });
  });
});

describe('channelRangesFromControlMap', () => {
  it.each([
    ['no map', null, null],
    ['no slider', { commands: [{ id: 'burner', category: 'button', min: 0, max: 200 }] }, null],
    ['slider without max', { commands: [{ id: 'burner', category: 'slider', min: 0 }] }, null],
    ['burner → power', { commands: [{ id: 'Burner_Level', category: 'slider', min: 0, max: 255 }] }, { power: { min: 0, max: 255 } }],
    ['gas → power, exhaust → airflow', { commands: [{ id: 'gas', category: 'slider', min: 0, max: 90 }, { id: 'exhaustFan', category: 'slider', min: 0, max: 60 }] }, { power: { min: 0, max: 90 }, airflow: { min: 0, max: 60 } }],
    ['drum, then pressure', { commands: [{ id: 'drum', category: 'slider', min: 0, max: 80 }, { id: 'pressure', category: 'slider', min: 0, max: 9 }] }, { drumSpeed: { min: 0, max: 80 }, pressure: { min: 0, max: 9 } }],
    ['a later command wins', { commands: [{ id: 'power', category: 'slider', min: 0, max: 100 }, { id: 'burner2', category: 'slider', min: 5, max: 50 }] }, { power: { min: 5, max: 50 } }],
  ])('%s', (_name, map, expected) => {
    expect(channelRangesFromControlMap(map as never)).toEqual(expected);
  });
});

describe('control events', () => {
  const blocks = (parsed: Record<string, number | null>) => [{ dbNumber: 0, rawHex: '', byteCount: 0, parsed }];

  it('reads the first block that holds each key', () => {
    const p = point({ dbBlocks: [...blocks({ drum: 40 }), ...blocks({ drum: 99, burner_set: 70, air_set: null })] });
    expect(readControlValues(p)).toEqual({ power: 70, airSet: null, damper: null, drum: 40 });
    expect(readControlValues(point({}))).toEqual(emptyControlValues());
  });

  it.each([
    ['50.2 → 50.6 makes no event', 50.2, 50.6, null],
    ['50.2 → 50.7 makes one labelled Q51', 50.2, 50.7, 'Q51'],
    ['a return from missing starts a baseline', null, 80, null],
  ])('%s', (_name, before, now, label) => {
    const events = deriveControlEvents(
      { ...emptyControlValues(), power: now },
      { ...emptyControlValues(), power: before },
      12,
    );
    expect(events.map((e) => e.label)[0] ?? null).toBe(label);
    if (label) expect(events[0]).toEqual({ timestamp: 12, type: 3, value: now, label });
  });

  it('orders events damper, drum, air, power', () => {
    const events = deriveControlEvents({ power: 1, airSet: 1, damper: 1, drum: 1 }, { power: 0, airSet: 0, damper: 0, drum: 0 }, 0);
    expect(events.map((e) => e.type)).toEqual([0, 1, 2, 3]);
  });
});
