import { describe, expect, it } from 'vitest';
import { defaultProfileEvents } from './profileRecord';
import { isoTimestamp, parseCurvePoints, parseProfileEvents, parseSetpoints, profileFromRow, profileUpdateStatements } from './profileRows';
import { triggerCopyStatements, triggerFromRow } from './triggerRows';

describe('profile rows', () => {
  it.each([
    ['2025-03-01 10:00:00', '2025-03-01T10:00:00Z'],
    ['2025-03-01T10:00:00.123Z', '2025-03-01T10:00:00.123Z'],
    ['2025-03-01T10:00:00+09:00', '2025-03-01T10:00:00+09:00'],
    ['2025-03-01T10:00:00z', '2025-03-01T10:00:00z'],
  ])('time stamp %s reads as %s', (stored, iso) => {
    expect(isoTimestamp(stored)).toBe(iso);
  });

  it('a list row takes flags equal to 1 only, NULL optionals as absent, and placeholder JSON fields', () => {
    const profile = profileFromRow({
      id: 'p1', name: 'Kenya AA', description: null, bean_id: null, roaster_id: 'r1', is_ai_generated: 2, target_roast_level: 'light',
      charge_temp: 200, turning_point_temp: 90, first_crack_temp: 198, drop_temp: 212, total_time: 660, drying_phase_end: 240,
      mailard_phase_end: 480, development_time: 120, start_weight: 12, end_weight: null, expected_weight_loss: 15, use_rpm: 1,
      reference_roast_id: null, product_id: null, product_name: null, is_favorite: 1, created_at: '2025-03-01 10:00:00',
      updated_at: '2025-03-02 11:00:00', setpoints_json: '{"burner":[{"time":0,"value":40}]}',
    });
    expect(profile).toMatchObject({ description: '', roasterId: 'r1', isAiGenerated: false, useRpm: true, isFavorite: true, startWeight: 12, setpoints: {}, curvePoints: [] });
    expect(profile.beanId).toBeUndefined();
    expect(profile.endWeight).toBeUndefined();
    expect(profile.events).toEqual(defaultProfileEvents());
    expect(profile.createdAt).toBe('2025-03-01T10:00:00Z');
  });

  it('setpoints read through double encoding and lose points that are no numbers', () => {
    const curves = { burner: [{ time: 60, value: 70 }, { time: 0, value: 40 }, { time: 5, value: 'hot' }] };
    expect(parseSetpoints(JSON.stringify(JSON.stringify(curves)))).toEqual({ burner: [{ time: 0, value: 40 }, { time: 60, value: 70 }] });
    expect(parseSetpoints(null)).toEqual({});
  });

  it('curve point rows map nulls to absent; events default when NULL', () => {
    expect(parseCurvePoints('[[0,180,null,50,null],"x"]')).toEqual([{ timestamp: 0, targetBt: 180, power: 50 }]);
    expect(parseCurvePoints('{"a":1}')).toEqual([]);
    expect(parseProfileEvents(null)).toEqual(defaultProfileEvents());
    expect(parseProfileEvents('{"cracks":[{"id":"c","type":"first_crack","time":500}]}')).toEqual({
      cracks: [{ id: 'c', type: 'first_crack', time: 500 }], notes: [], phases: [],
    });
  });

  it('update writes the columns in order and the JSON columns in the same batch', () => {
    const profile = { ...profileFromRow({ id: 'p1', name: 'A', created_at: '', updated_at: '' }), setpoints: { burner: [{ time: 0, value: 40 }] } };
    const [update, json] = profileUpdateStatements(profile, '2026-01-01T00:00:00.000Z');
    expect(update.params).toHaveLength(23);
    expect(update.params[0]).toBe('p1');
    expect(update.params[22]).toBe('2026-01-01T00:00:00.000Z');
    expect(json.params).toEqual(['[]', '{"burner":[{"time":0,"value":40}]}', JSON.stringify(defaultProfileEvents()), 'p1']);
  });
});

describe('trigger rows', () => {
  const row = (id: string, conditions: string, actions: string) => ({
    id, profile_id: 'p1', name: id, enabled: 1, before_tp: 0, persist_after_stop: 0, conditions, actions, display_order: 0,
    created_at: '2025-03-01 10:00:00', updated_at: '2025-03-01 10:00:00',
  });

  it('reads a row whole', () => {
    const trigger = triggerFromRow(row('t1', '[{"id":"c","condition":"time","operation":"gte","value":"1:00"}]', '[{"id":"a","action":"burner","value":60,"timerEnabled":true,"timerDuration":5}]'));
    expect(trigger.readError).toBeUndefined();
    expect(trigger).toMatchObject({
      enabled: true, beforeTP: false,
      conditions: [{ condition: 'time', operation: 'gte', value: '1:00' }],
      actions: [{ action: 'burner', value: 60, timerEnabled: true, timerDuration: 5 }],
    });
  });

  it.each([
    ['bad JSON', '[{', '[]'],
    ['an action whose value is text', '[]', '[{"id":"a","action":"burner","value":"60"}]'],
    ['a condition that is no object', '[3]', '[]'],
  ])('%s marks that trigger only', (_name, conditions, actions) => {
    const triggers = [row('good', '[]', '[]'), row('bad', conditions, actions)].map(triggerFromRow);
    expect(triggers[0].readError).toBeUndefined();
    expect(triggers[1].readError).toBeTruthy();
    expect(triggers[1]).toMatchObject({ conditions: [], actions: [] });
  });

  it('copies stored rows with new ids and the new profile', () => {
    let n = 0;
    const [copy] = triggerCopyStatements([{ name: 'Preheat', enabled: 1, before_tp: 1, persist_after_stop: 0, conditions: '[]', actions: '[]', display_order: 3 }], 'p2', 'now', () => `id${++n}`);
    expect(copy.params).toEqual(['id1', 'p2', 'Preheat', 1, 1, 0, '[]', '[]', 3, 'now', 'now']);
  });
});
