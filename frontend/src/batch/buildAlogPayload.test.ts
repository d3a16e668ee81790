import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { buildAlogPayload, nearestIndex, type AlogPoint, type AlogSession } from './buildAlogPayload';

const block = (parsed: Record<string, number>) => ({ dbNumber: 1, rawHex: '', byteCount: 0, parsed });

const session: AlogSession = {
  id: '1234abcd-0000-4000-8000-00000000beef',
  startTime: '2026-01-15T14:07:09.500Z',
  notes: 'Ethiopia washed',
  chargeWeight: 1200,
  dropWeight: 1010,
  firstCrackTime: 40,
  secondCrackTime: null,
};

// A small roast: CHARGE at 10 s, turning point at 20 s, FC at 40 s, DROP at
// 50 s, then two cooling samples that must not count as the drop.
const roast: AlogPoint[] = [
  { timestamp: 0, bt: 150, et: 220 },
  { timestamp: 10, bt: 200, et: 230, power: 80 },
  { timestamp: 20, bt: 90, et: 210, power: 120 },
  { timestamp: 30, bt: 150, et: 225, pressure: -50 },
  { timestamp: 40, bt: 196, et: 240, drumSpeed: 600 },
  { timestamp: 50, bt: 210, et: 250 },
  { timestamp: 60, bt: 120, et: 200 },
  { timestamp: 70, bt: 80, et: 150 },
];

let savedTz: string | undefined;
beforeEach(() => {
  savedTz = process.env.TZ;
  process.env.TZ = 'America/New_York';
});
afterEach(() => {
  process.env.TZ = savedTz;
});

describe('buildAlogPayload', () => {
  it('writes the worked roast with DROP at the drop mark, not the last sample', () => {
    const p = buildAlogPayload(roast, session, [], null, 10, { drop: 50, dryEnd: 30 });
    expect(p.timeindex).toEqual([1, 3, 4, 0, 0, 0, 5, 0]);
    expect(p.computed).toMatchObject({
      CHARGE_BT: 200,
      CHARGE_ET: 230,
      TP_idx: 2,
      TP_time: 10,
      TP_BT: 90,
      MET: 250,
      FCs_time: 30,
      FCs_BT: 196,
      DROP_time: 40,
      DROP_BT: 210,
      totaltime: 40,
      midphasetime: 20,
      finishphasetime: 10,
      dryphasetime: 10,
      // From TP to DROP: ((90+150)/2-100)*10 + ((150+196)/2-100)*10 + ((196+210)/2-100)*10
      AUC: 200 + 730 + 1030,
    });
    expect(p.phases).toEqual([90, 196, 210, 40]);
  });

  it('keeps the key order of the format', () => {
    const keys = Object.keys(buildAlogPayload(roast, session, [], null, 10));
    expect(keys.slice(0, 6)).toEqual(['recording_version', 'version', 'mode', 'locale', 'title', 'roastertype']);
    expect(keys.indexOf('timex')).toBeLessThan(keys.indexOf('computed'));
    expect(keys.at(-1)).toBe('samplinginterval');
  });

  it('falls back to the last sample for DROP, marks an absent CHARGE with -1 and FC with 0', () => {
    const p = buildAlogPayload(roast, { ...session, firstCrackTime: null }, [], null, null);
    // A reader takes 0 as CHARGE at the first sample; -1 is the format's "no CHARGE".
    expect(p.timeindex).toEqual([-1, 0, 0, 0, 0, 0, 7, 0]);
    // The summary still counts from the first sample, never from index -1.
    const c = p.computed as Record<string, number>;
    expect([c.CHARGE_BT, c.CHARGE_ET, c.TP_idx, c.TP_BT, c.DROP_time]).toEqual([150, 220, 7, 80, 70]);
    expect([c.FCs_time, c.FCs_BT, c.midphasetime, c.finishphasetime]).toEqual([0, 0, 0, 0]);
    expect(c.dryphasetime).toBe(c.totaltime);
  });

  it('treats a time of 0 as a real time', () => {
    const early: AlogPoint[] = [
      { timestamp: -5, bt: 190, et: 230 },
      { timestamp: 0, bt: 200, et: 230 },
      { timestamp: 5, bt: 180, et: 220 },
    ];
    expect(nearestIndex([-5, 0, 5], 0)).toBe(1);
    expect(buildAlogPayload(early, { ...session, firstCrackTime: null }, [], null, 0).timeindex).toEqual([1, 0, 0, 0, 0, 0, 2, 0]);
  });

  it.each([
    ['BT of -1', { timestamp: 5, bt: -1, et: 200 }],
    ['BT of null', { timestamp: 5, bt: null, et: 200 }],
    ['BT of NaN', { timestamp: 5, bt: Number.NaN, et: 200 }],
  ])('drops a sample with %s from every list', (_name, bad) => {
    const p = buildAlogPayload([{ timestamp: 0, bt: 100, et: 200 }, bad as AlogPoint, { timestamp: 10, bt: 120, et: 210 }], session, [], null, null);
    expect(p.timex).toEqual([0, 10]);
    expect(p.temp2).toEqual([100, 120]);
    expect((p.extratemp1 as number[][])[0]).toHaveLength(2);
  });

  it('keeps a sample whose ET is missing and writes its ET as -1; a sample without BT is left out', () => {
    const points: AlogPoint[] = [
      { timestamp: 0, bt: 200, et: null, ror: null },
      { timestamp: 1, bt: 190, et: Number.NaN, ror: null },
      { timestamp: 2, bt: null, et: 230, ror: null },
      { timestamp: 3, bt: 185, et: 228, ror: null },
    ];
    const payload = buildAlogPayload(points, session, [], null, 0);
    expect(payload.timex).toEqual([0, 1, 3]);
    expect(payload.temp2).toEqual([200, 190, 185]);
    expect(payload.temp1).toEqual([-1, -1, 228]);
  });

  it('writes out-of-range extra readings as -1 and keeps in-range ones', () => {
    const p = buildAlogPayload(roast, session, [], null, 10);
    expect((p.extratemp1 as number[][])[0].slice(0, 3)).toEqual([-1, 80, -1]);
    expect((p.extratemp2 as number[][])[1][3]).toBe(-50);
    expect((p.extratemp2 as number[][])[0][4]).toBe(-1);
  });

  it('maps control events to special events', () => {
    const p = buildAlogPayload(roast, session, [{ timestamp: 21, type: 3, value: 50, label: 'P50' }], null, 10);
    expect([p.specialevents, p.specialeventstype, p.specialeventsvalue, p.specialeventsStrings]).toEqual([[2], [3], [6], ['P50']]);
  });

  it('keeps the weights in grams with the unit text "g"', () => {
    expect(buildAlogPayload(roast, session, [], null, 10).weight).toEqual([1200, 1010, 'g']);
    expect(buildAlogPayload(roast, { ...session, chargeWeight: null }, [], null, 10).weight).toEqual([0, 1010, 'g']);
  });

  it('dates the roast with the offset in seconds west of UTC', () => {
    const p = buildAlogPayload(roast, session, [], { manufacturer: 'Acme', model: 'R1', capacity: 5 }, 10);
    expect(p).toMatchObject({
      roastdate: 'Thu Jan 15 2026',
      roastisodate: '2026-01-15',
      roasttime: '09:07:09',
      roastepoch: 1768486029,
      roasttzoffset: 18000,
      roastUUID: '1234abcd000040008000' + '00000000beef',
      roastertype: 'Acme R1',
      roastersize: 5,
      title: 'Ethiopia washed',
    });
    expect(buildAlogPayload(roast, { ...session, notes: '' }, [], null, 10)).toMatchObject({
      title: 'Untitled Roast',
      roastertype: 'Unknown Roaster',
      roastersize: 0,
    });
  });

  it('adds extra channels only when raw blocks carry them', () => {
    expect(buildAlogPayload(roast, session, [], null, 10)).not.toHaveProperty('brimvale_channels');
    const withBlocks: AlogPoint[] = [
      { timestamp: 0, bt: 100, et: 200, dbBlocks: [block({ bean: 100, exhaust: 150 })] },
      { timestamp: 1, bt: 101, et: 201 },
      { timestamp: 2, bt: 102, et: 202, dbBlocks: [block({ inlet: 300 }), block({ exhaust: 152 })] },
    ];
    expect(buildAlogPayload(withBlocks, session, [], null, null).brimvale_channels).toEqual({
      exhaust: [150, 0, 152],
      inlet: [0, 0, 300],
    });
  });
});
