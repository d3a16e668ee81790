import { describe, expect, it } from 'vitest';
import { development, gaugeOrder, moveCard, phaseShares, sensorColorKey, sensorValue } from './gaugeLogic';
import type { RoastEvent, RoastEventType } from '../model/roastRecords';

const ev = (type: RoastEventType, time: number): RoastEvent => ({ id: type, type, time, bt: 0, et: 0, auto: true });

describe('development', () => {
  it.each<[string, RoastEvent[], number | null, number, number, string | null]>([
    ['CHARGE 0:30, FC 8:00, clock 9:30', [ev('charge', 30), ev('fc_start', 480)], null, 570, 120, '21.1'],
    ['after DROP at 10:30', [ev('charge', 30), ev('fc_start', 480), ev('drop', 630)], null, 999, 150, '25.0'],
    ['no first crack', [ev('charge', 30)], null, 570, 0, null],
    ['first crack from the store', [ev('charge', 0)], 400, 500, 100, '20.0'],
  ])('%s', (_name, events, fct, clock, seconds, ratio) => {
    const d = development(events, fct, clock);
    expect(d.seconds).toBe(seconds);
    expect(d.ratio === null ? null : d.ratio.toFixed(1)).toBe(ratio);
  });
});

describe('phaseShares', () => {
  it('CHARGE 0:30, DRY 4:30, no FC, 6:00 elapsed: Drying 4:00 (66.7 %), Maillard 2:00 (33.3 %)', () => {
    const shares = phaseShares([ev('charge', 30), ev('dry_end', 270)], 360)!.shares;
    expect(shares.map((s) => [s.label, s.seconds, s.percent.toFixed(1)])).toEqual([
      ['Drying', 240, '66.7'],
      ['Maillard', 120, '33.3'],
    ]);
  });
  it.each<[string, RoastEvent[], number, string[] | null]>([
    ['no CHARGE', [], 100, null],
    ['no time yet', [ev('charge', 0)], 0, null],
    ['FC without DRY', [ev('charge', 0), ev('fc_start', 400)], 500, ['Dry+Mail', 'Dev']],
    ['all three', [ev('charge', 0), ev('dry_end', 200), ev('fc_start', 400)], 500, ['Drying', 'Maillard', 'Dev']],
  ])('%s', (_name, events, elapsed, labels) => {
    expect(phaseShares(events, elapsed)?.shares.map((s) => s.label) ?? null).toEqual(labels);
  });
});

describe('sensors', () => {
  const point = { sessionId: 'live', timestamp: 0, bt: 180, et: 220, ror: 0, power: 55 };
  it('reads the raw block first, else the point channel of that sensor', () => {
    expect(sensorValue(point, 'bean')).toBe(180);
    expect(sensorValue(point, 'burner')).toBe(55);
    const withBlocks = { ...point, dbBlocks: [{ dbNumber: 1, rawHex: '', byteCount: 2, parsed: { burner: 70, bean: null } }] };
    expect(sensorValue(withBlocks, 'burner')).toBe(70);
    expect(sensorValue(withBlocks, 'bean')).toBeNull();
    expect(sensorValue(withBlocks, 'air')).toBe(220);
    expect(sensorValue(withBlocks, 'bt')).toBe(180);
    expect(sensorValue(withBlocks, 'drum')).toBeNull();
    expect(sensorValue(null, 'bean')).toBeNull();
  });
  it.each([
    ['air', '°C', 'air'],
    ['bean', '°F', 'beans'],
    ['exhaust', '°C', 'ror'],
    ['burner', '%', 'power'],
    ['drum', 'Hz', 'speed'],
    ['damper', 'Pa', 'pressure'],
    ['x', 'rpm', 'ror'],
  ])('%s in %s is coloured %s', (key, unit, color) => {
    expect(sensorColorKey(key, unit)).toBe(color);
  });
});

describe('gauge order', () => {
  it('appends cards a saved order lacks, in default order, and ignores unknown keys', () => {
    expect(gaugeOrder(['bt', 'controlSliders', 'roastTimer'])).toEqual(['bt', 'roastTimer', 'devTimer', 'phaseBar', 'et', 'burner', 'drum', 'damper', 'replay']);
  });
  it('moves a card to the position of another', () => {
    expect(moveCard(['roastTimer', 'devTimer', 'phaseBar', 'et'] as never, 'et', 'devTimer')).toEqual(['roastTimer', 'et', 'devTimer', 'phaseBar']);
  });
});
