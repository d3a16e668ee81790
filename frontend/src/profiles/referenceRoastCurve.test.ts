import { describe, expect, it } from 'vitest';
import { referenceRoastCurve } from './referenceRoastCurve';

const NOW = new Date('2026-01-02T03:04:05.000Z');
const points = [
  [10, 150, 200, 0, 40, null, 60, null],
  [30, 100, 190, -5, 45, 30, null, 2],
  [32, 102, 191, 6, null, null, null, null],
  [35, 105, 192, 9, 50, 30, 60, 2],
];
const summary = { name: 'Kenya #3', first_crack_time: 530, roasting_time: 600, dry_end_time: null, drop_temp: 210.5, first_crack_temp: 196, charge_weight: 1200 };

describe('reference roast as background curve', () => {
  it('counts times from CHARGE and takes every stored value and control change', () => {
    const curve = referenceRoastCurve('s1', { data_points_json: JSON.stringify(points), events_json: JSON.stringify([{ type: 'charge', time: 30 }]) }, summary, 'Profile', NOW);
    expect(curve).toMatchObject({
      id: 's1',
      name: 'Kenya #3',
      source: 'artisan',
      filePath: '',
      timeSeries: [-20, 0, 2, 5],
      btSeries: [150, 100, 102, 105],
      etSeries: [200, 190, 191, 192],
      totalDuration: 5,
      firstCrackTime: 500,
      dropTime: 600,
      dryEndTime: null,
      turningPointTime: null,
      chargeBt: 100,
      chargeEt: 190,
      fcBt: 196,
      dropBt: 210.5,
      phases: null,
      metadata: { pointCount: 4, startBt: 150, dropBtValue: 210.5, importedAt: '2026-01-02T03:04:05.000Z', totalRoastTime: 600, weight: 1200, roasterName: null, samplingInterval: 2 },
    });
    expect(curve?.controlEvents).toEqual([
      { timestamp: -20, eventType: 'power', value: 40 },
      { timestamp: -20, eventType: 'drum', value: 60 },
      { timestamp: 0, eventType: 'power', value: 45 },
      { timestamp: 0, eventType: 'fan', value: 30 },
      { timestamp: 0, eventType: 'damper', value: 2 },
      { timestamp: 5, eventType: 'power', value: 50 },
      { timestamp: 5, eventType: 'drum', value: 60 },
      { timestamp: 5, eventType: 'fan', value: 30 },
      { timestamp: 5, eventType: 'damper', value: 2 },
    ]);
  });

  it.each([
    ['no charge event', JSON.stringify([{ type: 'tp', time: 90 }])],
    ['events that do not parse', '{not json'],
    ['no events', null],
  ])('%s: times are the recorded ones', (_case, events) => {
    const curve = referenceRoastCurve('s1', { data_points_json: JSON.stringify(points), events_json: events }, summary, 'Profile', NOW);
    expect(curve?.timeSeries).toEqual([10, 30, 32, 35]);
    expect(curve?.firstCrackTime).toBe(530);
    expect(curve?.chargeBt).toBe(150);
  });

  it('without points there is no curve; without a roast name the profile name is used', () => {
    expect(referenceRoastCurve('s1', { data_points_json: '[]', events_json: null }, summary, 'Profile')).toBeNull();
    expect(referenceRoastCurve('s1', { data_points_json: null, events_json: null }, summary, 'Profile')).toBeNull();
    const curve = referenceRoastCurve('s1', { data_points_json: JSON.stringify(points.slice(0, 2)), events_json: null }, { ...summary, name: null, roasting_time: null }, 'Profile');
    expect(curve).toMatchObject({ name: 'Profile', dropTime: null, metadata: { samplingInterval: null, totalRoastTime: null } });
  });
});
