import { describe, expect, it } from 'vitest';
import {
  decodeControlEvents,
  decodeDataPoints,
  decodeEvents,
  decodePhases,
  encodeControlEvents,
  encodeDataPoints,
  encodeEvents,
  normalizeTimestamp,
  noteRecordedPoints,
  type StoredPoint,
} from './sessionRecords';

describe('session JSON columns', () => {
  it('stores points as 8-value rows with null for missing values and reads them back', () => {
    const text = encodeDataPoints([
      { timestamp: 0, bt: 180.5, et: 220, ror: 12.5, power: 80, airflow: null, drumSpeed: 55, pressure: undefined },
      { timestamp: 1, bt: 181, et: 221 },
    ]);
    expect(JSON.parse(text)).toEqual([
      [0, 180.5, 220, 12.5, 80, null, 55, null],
      [1, 181, 221, null, null, null, null, null],
    ]);
    expect(decodeDataPoints(JSON.parse(text), 's1')).toEqual([
      { sessionId: 's1', timestamp: 0, bt: 180.5, et: 220, ror: 12.5, power: 80, drumSpeed: 55 },
      { sessionId: 's1', timestamp: 1, bt: 181, et: 221, ror: null },
    ]);
  });

  describe('long recordings, encoded block by block while recorded', () => {
    const point = (i: number, bt = 150 + i / 7): StoredPoint => ({ timestamp: i / 4, bt, et: i % 3 ? 230.5 : Number.NaN, ror: i / 3, power: i % 50 });
    const plain = (points: StoredPoint[]) =>
      JSON.stringify(points.map((p) => [p.timestamp, p.bt, Number.isFinite(p.et) ? p.et : null, p.ror ?? null, p.power ?? null, null, null, null]));
    const record = (points: StoredPoint[], count: number, from = points.length, bt?: number) => {
      for (let i = from; i < from + count; i++) {
        points.push(point(i, bt));
        noteRecordedPoints(points);
      }
      return points;
    };

    it.each([0, 1, 1023, 1024, 1025, 3000])('%i points read back as every row encoded at once', (count) => {
      const points = record([], count);
      expect(encodeDataPoints(points)).toBe(plain(points));
      expect(encodeDataPoints([...points])).toBe(plain(points));
    });

    it('a recording cut back inside an encoded block and recorded again saves the new points', () => {
      const points = record([], 2048);
      const cut = points.slice(0, 1500);
      record(cut, 700, 1500, 99);
      expect(encodeDataPoints(cut)).toBe(plain(cut));
      expect(JSON.parse(encodeDataPoints(cut))[1500][1]).toBe(99);
    });
  });

  it('skips unreadable rows instead of dropping the whole list', () => {
    expect(decodeDataPoints([[0, 1, 2], 'x', null, ['a'], [2, 3, 4]], 's')).toHaveLength(2);
    expect(decodeEvents([{ type: 'charge', time: 0, auto: false }, { type: 'boom', time: 3 }, 5], 's')).toHaveLength(1);
    expect(decodePhases([{ phase: 'drying', startTime: 0, endTime: 1, duration: 1, percentage: 50 }, { phase: 'x' }], 's')).toHaveLength(1);
  });

  it('leaves a missing BT or ET out of an event and keeps positions as ids', () => {
    const text = encodeEvents([
      { type: 'charge', time: 0, bt: 200, et: null, auto: false },
      { type: 'drop', time: 600, bt: 210, et: 240, auto: true },
    ]);
    expect(JSON.parse(text)[0]).toEqual({ type: 'charge', time: 0, bt: 200, auto: false });
    expect(decodeEvents(JSON.parse(text), 's').map((e) => [e.id, e.eventType, e.et])).toEqual([
      [0, 'charge', undefined],
      [1, 'drop', 240],
    ]);
  });

  it.each([
    [3, 50, { power: 50 }],
    [1, 60, { drumSpeed: 60 }],
    [0, 5, { pressure: 5 }],
    [2, 40, { airSetpoint: 40 }],
    [7, 9, {}],
    [-1, 9, {}],
  ])('decodes control code %i to its field', (code, value, fields) => {
    const rows = JSON.parse(encodeControlEvents([{ timestamp: 12, type: code, value }]));
    expect(decodeControlEvents(rows, 's')).toEqual([{ sessionId: 's', time: 12, ...fields }]);
  });

  it.each([
    ['2026-03-05 14:07:00', '2026-03-05T14:07:00Z'],
    ['2026-03-05T14:07:00.000Z', '2026-03-05T14:07:00.000Z'],
    ['2026-03-05T14:07:00+09:00', '2026-03-05T14:07:00+09:00'],
    ['', ''],
  ])('normalises the stored time %j', (stored, iso) => {
    expect(normalizeTimestamp(stored)).toBe(iso);
  });
});
