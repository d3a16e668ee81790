import { describe, expect, it } from 'vitest';
import type { RoastSession } from '../model/roastSession';
import { compareUpdated, planFullSync, sessionFromCloudRow, sessionToCloudRow } from './sessionCloudRows';

const session = (id: string, updatedAt: string, extra: Partial<RoastSession> = {}): RoastSession => ({
  id,
  startTime: '2026-03-05T10:00:00.000Z',
  createdAt: '2026-03-05T10:00:00.000Z',
  updatedAt,
  notes: '',
  ...extra,
});

describe('session cloud rows', () => {
  it('round-trips a session through its cloud row', () => {
    const s = session('a', '2026-03-05T11:00:00.000Z', { name: 'Kenya', roastingTime: 600, chargeWeight: 1200, beanId: '', roasterId: 'r1' });
    const row = sessionToCloudRow(s, 'u1');
    expect(row).toMatchObject({ id: 'a', user_id: 'u1', notes: null, charge_temp: 0, drop_temp: null, roasting_time: 600 });
    expect(sessionFromCloudRow(row)).toEqual({ ...s, chargeTemp: 0 });
  });

  it('normalises stored-style times of pulled rows', () => {
    const row = { ...sessionToCloudRow(session('a', 'x'), 'u'), created_at: '2026-03-05 10:00:00', updated_at: '2026-03-05T10:00:00+00:00' };
    expect(sessionFromCloudRow(row)).toMatchObject({ createdAt: '2026-03-05T10:00:00Z', updatedAt: '2026-03-05T10:00:00+00:00' });
  });

  it.each([
    ['no id', { id: null }],
    ['a text where a number belongs', { roasting_time: '600' }],
    ['a non-finite number', { drop_temp: Number.POSITIVE_INFINITY }],
    ['a number where a text belongs', { name: 5 }],
  ])('refuses a row with %s', (_name, patch) => {
    const row = { ...sessionToCloudRow(session('a', '2026-03-05T11:00:00Z'), 'u'), ...patch };
    expect(sessionFromCloudRow(row)).toBeNull();
  });

  it.each([
    ['2026-03-05T11:00:00Z', '2026-03-05T10:00:00.000Z', 'cloud'],
    ['2026-03-05T10:00:00Z', '2026-03-05T11:00:00.000Z', 'local'],
    ['2026-03-05T12:00:00+02:00', '2026-03-05T10:00:00.000Z', 'equal'],
    ['garbage', '2026-03-05T10:00:00.000Z', 'local'],
  ])('cloud %s vs local %s: %s wins', (cloud, local, winner) => {
    expect(compareUpdated(cloud, local)).toBe(winner);
  });
});

describe('planFullSync', () => {
  it('pushes local-only, pulls cloud-only, skips deleted and applies newer-wins', () => {
    const local = [
      session('localOnly', '2026-03-05T10:00:00Z'),
      session('cloudNewer', '2026-03-05T10:00:00Z'),
      session('localNewer', '2026-03-05T12:00:00Z'),
      session('same', '2026-03-05T10:00:00Z'),
      session('deletedThere', '2026-03-05T10:00:00Z'),
    ];
    const row = (id: string, updated: string, extra = {}) => ({ ...sessionToCloudRow(session(id, updated), 'u'), ...extra });
    const cloud = [
      row('cloudOnly', '2026-03-05T10:00:00Z'),
      row('cloudGone', '2026-03-05T10:00:00Z', { deleted_at: '2026-03-06T00:00:00Z' }),
      row('cloudNewer', '2026-03-05T11:00:00Z'),
      row('localNewer', '2026-03-05T11:00:00Z'),
      row('same', '2026-03-05T10:00:00.000Z'),
      row('deletedThere', '2026-03-05T10:00:00Z', { deleted_at: '2026-03-06T00:00:00Z' }),
    ];
    expect(planFullSync(local, cloud).map((s) => [s.kind, 'session' in s ? s.session.id : s.id])).toEqual([
      ['push', 'localOnly'],
      ['pull', 'cloudOnly'],
      ['skipDeleted', 'cloudGone'],
      ['overwriteLocal', 'cloudNewer'],
      ['pushNewer', 'localNewer'],
      ['inSync', 'same'],
      ['deleteLocal', 'deletedThere'],
    ]);
  });
});
