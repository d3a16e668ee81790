import { describe, expect, it } from 'vitest';
import type { ImportResult } from '../bindings/importExport';
import { overlayCurveFromImport } from './overlayCurve';

const result: ImportResult = {
  success: true,
  name: 'Kenya AA',
  curve_points: [
    { timestamp: -10, bt: 210, et: 230, extra_channels: {} },
    { timestamp: 0, bt: 200, et: 228, extra_channels: {} },
    { timestamp: 600, bt: 212, et: 240, extra_channels: {} },
  ],
  point_count: 3,
  first_crack_time: 480,
  drop_time: 600,
  turning_point_time: 70,
  dry_end_time: null,
  charge_bt: 200,
  charge_et: 228,
  tp_bt: 95,
  dry_end_bt: null,
  fc_bt: 196,
  drop_bt: 212,
  phases: {
    drying_time: 240, drying_pct: 40, drying_temp_rise: 60,
    maillard_time: 240, maillard_pct: 40, maillard_temp_rise: 36,
    development_time: 120, development_pct: 20, development_temp_rise: 16,
  },
  control_events: [
    { timestamp: 0, eventType: 'power', value: 70 },
    { timestamp: 300, eventType: 'damper', value: 4 },
  ],
  total_roast_time: 600,
  weight: null,
  roaster_name: null,
  sampling_interval: 2,
};

describe('overlayCurveFromImport', () => {
  it('keeps the curve on its CHARGE axis with its events, phases, controls and facts', () => {
    const curve = overlayCurveFromImport(result, '/logs/kenya.alog', new Date('2026-01-02T03:04:05.678Z'));
    expect(curve).toMatchObject({
      name: 'Kenya AA',
      source: 'artisan',
      filePath: '/logs/kenya.alog',
      timeSeries: [-10, 0, 600],
      btSeries: [210, 200, 212],
      totalDuration: 600,
      firstCrackTime: 480,
      dryEndTime: null,
      turningPointTime: 70,
      chargeBt: 200,
      phases: { dryingTime: 240, maillardPct: 40, developmentTempRise: 16 },
      controlEvents: [
        { timestamp: 0, eventType: 'power', value: 70 },
        { timestamp: 300, eventType: 'damper', value: 4 },
      ],
      metadata: { pointCount: 3, startBt: 210, dropBtValue: 212, importedAt: '2026-01-02T03:04:05.678Z', weight: null, samplingInterval: 2 },
    });
    expect(curve.id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('gives an empty import a zero duration and zero temperatures', () => {
    const curve = overlayCurveFromImport({ ...result, curve_points: [], point_count: 0, phases: null }, 'x');
    expect(curve).toMatchObject({ totalDuration: 0, phases: null, metadata: { startBt: 0, dropBtValue: 0 } });
  });
});
