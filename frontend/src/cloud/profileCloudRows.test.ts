import { describe, expect, it } from 'vitest';
import { defaultProfileEvents, newProfileDefaults, type ProfileRecord } from '../model/profileRecord';
import {
  planProfileSync,
  profileBlobs,
  profileFromCloudRow,
  profileToCloudRow,
  pulledProfileFrom,
  pulledProfileStatements,
  triggerToCloudRow,
  type PulledProfile,
} from './profileCloudRows';

const T0 = '2026-03-01T10:00:00.000Z';
const T1 = '2026-03-01T11:00:00.000Z';

function profile(id: string, updatedAt = T0, extra: Partial<ProfileRecord> = {}): ProfileRecord {
  return { ...newProfileDefaults(), id, name: `P ${id}`, description: '', createdAt: T0, updatedAt, ...extra };
}

function cloudRow(extra: Record<string, unknown> = {}): Record<string, unknown> {
  return { ...profileToCloudRow(profile('p1'), 'u-1'), ...extra };
}

function triggerRow(extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: 't1',
    profile_id: 'p1',
    name: 'Fan up',
    enabled: true,
    before_tp: false,
    persist_after_stop: false,
    conditions: [{ id: 'c1', condition: 'bt', operation: 'gte', value: '150' }],
    actions: [{ id: 'a1', action: 'fan', value: 60 }],
    display_order: 0,
    created_at: T0,
    updated_at: T0,
    ...extra,
  };
}

describe('profile rows to and from the service', () => {
  it('a profile with curve, setpoints and events comes back unchanged through its cloud row and blobs', () => {
    const original = profile('p1', T1, {
      description: 'house espresso',
      roasterId: 'r1',
      startWeight: 5,
      isFavorite: true,
      curvePoints: [{ timestamp: 0, targetBt: 190 }, { timestamp: 60, targetBt: 120, targetRor: 14.5, power: 80, airflow: 30 }],
      setpoints: { power: [{ time: 0, value: 70 }, { time: 120, value: 90 }] },
      events: { ...defaultProfileEvents(), cracks: [{ id: 'k1', type: 'first_crack', time: 480 }], notes: [{ id: 'n1', time: 30, text: 'charge' }] },
      productId: 'prod-1',
      productName: 'House',
    });
    const row = { ...profileToCloudRow(original, 'u-1'), ...profileBlobs(original, undefined) };
    expect(row).not.toHaveProperty('product_id');
    const { productId: _id, productName: _name, ...expected } = original;
    expect(profileFromCloudRow(row)).toEqual(expected);
  });

  it('missing optional values read as the record defaults', () => {
    const read = profileFromCloudRow(
      cloudRow({ description: null, is_favorite: null, curve_points_json: null, setpoints_json: null, events_json: null, start_weight: null, charge_temp: null }),
    );
    expect(read).toMatchObject({ description: '', isFavorite: false, curvePoints: [], setpoints: {}, events: defaultProfileEvents(), chargeTemp: 0 });
    expect(read.startWeight).toBeUndefined();
  });

  it('a list record without its blobs sends the stored columns instead of empty ones', () => {
    const stored = { curve_points_json: '[[0,190,null,null,null]]', setpoints_json: '{"power":[]}', events_json: '{"cracks":[]}' };
    expect(profileBlobs(profile('p1'), stored)).toEqual(stored);
  });

  it.each([
    ['id not text', { id: 7 }],
    ['empty id', { id: '' }],
    ['name not text', { name: null }],
    ['oversized name', { name: 'x'.repeat(10_001) }],
    ['unreadable updated_at', { updated_at: 'yesterday' }],
    ['number as text', { charge_temp: '190' }],
    ['infinite number', { drop_temp: Infinity }],
    ['flag not boolean', { is_favorite: 'yes' }],
    ['curve JSON that does not parse', { curve_points_json: '[[0,' }],
    ['curve point with a text value', { curve_points_json: '[[0,"hot"]]' }],
    ['curve JSON that is no list', { curve_points_json: '{"a":1}' }],
    ['oversized curve text', { curve_points_json: `[${'[0,1],'.repeat(1_000_000)}[0,1]]` }],
    ['unknown crack type', { events_json: '{"cracks":[{"id":"k","type":"third_crack","time":1}]}' }],
    ['note without text', { events_json: '{"notes":[{"id":"n","time":1}]}' }],
    ['events that are a list', { events_json: '[]' }],
  ])('refuses a profile row with %s', (_case, bad) => {
    expect(() => profileFromCloudRow(cloudRow(bad))).toThrow();
  });

  it.each([
    ['unknown operation', { conditions: [{ id: 'c', condition: 'bt', operation: 'drop table', value: '1' }] }],
    ['action value as text', { actions: [{ id: 'a', action: 'fan', value: '60' }] }],
    ['condition that is no object', { conditions: ['bt>150'] }],
    ['flag as a number', { enabled: 1 }],
    ['negative order', { display_order: -1 }],
    ['another profile', { profile_id: 'p2' }],
  ])('refuses the whole profile when a trigger has %s', (_case, bad) => {
    expect(() => pulledProfileFrom(cloudRow(), [triggerRow(), triggerRow({ id: 't2', ...bad })])).toThrow();
  });

  it('reads triggers with JSON given as text or as values, in display order', () => {
    const pulled = pulledProfileFrom(cloudRow(), [
      triggerRow({ id: 't2', display_order: 1, conditions: '[{"id":"c","condition":"time","operation":"gte","value":"1:00"}]', actions: '[]' }),
      triggerRow(),
    ]);
    expect(pulled.triggers.map((t) => [t.id, t.conditions.length, t.actions.length])).toEqual([['t1', 1, 1], ['t2', 1, 0]]);
  });

  it('a stored trigger row travels with real booleans and parsed lists', () => {
    const row = { id: 't1', profile_id: 'p1', name: 'x', enabled: 1, before_tp: 0, persist_after_stop: 1, conditions: '[{"id":"c"}]', actions: 'not json', display_order: 2, created_at: T0, updated_at: T0 };
    expect(triggerToCloudRow(row)).toMatchObject({ enabled: true, before_tp: false, persist_after_stop: true, conditions: [{ id: 'c' }], actions: [], display_order: 2 });
  });
});

describe('storing a pulled profile', () => {
  const pulled = pulledProfileFrom(cloudRow(), [triggerRow(), triggerRow({ id: 't2', display_order: 1 })]);
  const statements = pulledProfileStatements(pulled, T1);

  it('upserts the row so the local product fields survive, then replaces the triggers', () => {
    expect(statements[0].sql).toMatch(/^INSERT INTO roast_profiles .* ON CONFLICT\(id\) DO UPDATE SET/);
    expect(statements[0].sql).not.toMatch(/product_/);
    expect(statements[0].params).toHaveLength(24);
    expect(statements[0].params.at(-1)).toBe(T1);
    expect(statements.map((s) => s.sql.split(' ').slice(0, 3).join(' '))).toEqual([
      'INSERT INTO roast_profiles',
      'UPDATE roast_profiles SET',
      'DELETE FROM profile_triggers',
      'INSERT INTO profile_triggers',
      'INSERT INTO profile_triggers',
    ]);
    expect(statements[3].params.slice(0, 9)).toEqual(['t1', 'p1', 'Fan up', 1, 0, 0, JSON.stringify(pulled.triggers[0].conditions), JSON.stringify(pulled.triggers[0].actions), 0]);
  });
});

describe('the Sync plan', () => {
  const pulledOf = (id: string, updatedAt: string): PulledProfile => ({ profile: profile(id, updatedAt), triggers: [] });

  it('orders local-only, cloud-only, then shared, and lets the newer instant win', () => {
    const local = [
      profile('newer-here', T1),
      profile('new-here'),
      profile('gone-there'),
      profile('newer-there', T0),
      profile('same', '2026-03-01T12:00:00+02:00'),
      profile('refused'),
    ];
    const cloud = [pulledOf('newer-here', T0), pulledOf('newer-there', T1), pulledOf('same', '2026-03-01T10:00:00.000Z'), pulledOf('only-there', T0)];
    const steps = planProfileSync(local, cloud, new Set(['refused']), new Set(['gone-there', 'refused', 'newer-here']));
    expect(steps.map((s) => [s.kind, 'profile' in s ? s.profile.id : s.pulled.profile.id])).toEqual([
      ['push', 'new-here'],
      ['removeLocal', 'gone-there'],
      ['keepRefused', 'refused'],
      ['pull', 'only-there'],
      ['pushNewer', 'newer-here'],
      ['update', 'newer-there'],
      ['inSync', 'same'],
    ]);
  });
});
