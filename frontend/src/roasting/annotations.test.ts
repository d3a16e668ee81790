import { describe, expect, it } from 'vitest';
import { backgroundMarkers, phaseBarSegments, referenceControlSteps } from './annotations';
import type { OverlayCurve } from '../model/overlayCurve';
import type { RoastEvent, RoastEventType } from '../model/roastRecords';

const ev = (type: RoastEventType, time: number, bt = 100): RoastEvent => ({ id: type, type, time, bt, et: 0, auto: true });

describe('phaseBarSegments', () => {
  it('splits CHARGE 0:30, DRY 4:30, FC 8:30, last point 10:30 into 40/40/20 %', () => {
    const bar = phaseBarSegments([ev('charge', 30), ev('dry_end', 270), ev('fc_start', 510)], 630, 205)!;
    expect(bar.total).toBe(600);
    expect(bar.segments.map((s) => [s.label, s.end - s.start, ((s.end - s.start) / bar.total) * 100])).toEqual([
      ['Drying', 240, 40],
      ['Maillard', 240, 40],
      ['Dev', 120, 20],
    ]);
    expect(bar.segments[2].endBt).toBe(205);
  });

  it.each<[string, RoastEvent[], string[]]>([
    ['FC without DRY', [ev('charge', 0), ev('fc_start', 400)], ['Drying+Mail', 'Dev']],
    ['DRY without FC', [ev('charge', 0), ev('dry_end', 200)], ['Drying', 'Maillard']],
    ['neither', [ev('charge', 0)], ['Drying']],
    ['DRY before CHARGE counts as none', [ev('charge', 100), ev('dry_end', 50)], ['Drying']],
  ])('%s', (_name, events, labels) => {
    expect(phaseBarSegments(events, 500, 200)!.segments.map((s) => s.label)).toEqual(labels);
  });

  it('ends at DROP and paints nothing without CHARGE or length', () => {
    expect(phaseBarSegments([ev('charge', 0), ev('drop', 600, 210)], 900, 100)!.total).toBe(600);
    expect(phaseBarSegments([ev('tp', 10)], 900, 100)).toBeNull();
    expect(phaseBarSegments([ev('charge', 10)], 10, 100)).toBeNull();
  });
});

const curve = (patch: Partial<OverlayCurve>): OverlayCurve =>
  ({
    timeSeries: [0, 100, 200, 300],
    btSeries: [200, 100, 150, 200],
    chargeBt: 200,
    turningPointTime: 100,
    tpBt: null,
    dryEndTime: 150,
    firstCrackTime: 250,
    fcBt: 190,
    dropTime: 0,
    dropBt: null,
    controlEvents: [],
    totalDuration: 300,
    ...patch,
  }) as OverlayCurve;

describe('backgroundMarkers', () => {
  it('interpolates missing temperatures and leaves out a zero time', () => {
    expect(backgroundMarkers(curve({})).map((m) => [m.label, m.time, m.temp])).toEqual([
      ['CHARGE', 0, 200],
      ['TP', 100, 100],
      ['DRY', 150, 125],
      ['FC', 250, 190],
    ]);
  });
  it('shows no DRY marker when DRY and FC coincide', () => {
    expect(backgroundMarkers(curve({ dryEndTime: 250 })).map((m) => m.label)).not.toContain('DRY');
  });
  it('takes the last temperature beyond the end', () => {
    expect(backgroundMarkers(curve({ dropTime: 400 })).find((m) => m.label === 'DROP')?.temp).toBe(200);
  });
});

describe('referenceControlSteps', () => {
  it('groups by kind, sorts by time and names the known kinds', () => {
    const groups = referenceControlSteps(
      curve({
        dropTime: 280,
        controlEvents: [
          { timestamp: 50, eventType: 'power', value: 70 },
          { timestamp: 0, eventType: 'power', value: 50 },
          { timestamp: 10, eventType: 'damper', value: 3 },
          { timestamp: 20, eventType: 'air_set', value: 9 },
        ],
      }),
    );
    expect(groups.map((g) => [g.name, g.points.map((p) => p.time), g.endTime])).toEqual([
      ['Power', [0, 50], 280],
      ['Damper', [10], 280],
      ['air_set', [20], 280],
    ]);
  });
});
