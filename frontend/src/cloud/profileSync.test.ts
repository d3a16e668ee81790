import { beforeEach, describe, expect, it, vi } from 'vitest';

// A fake service holding cloud rows per table; every request is logged in order.
const service = vi.hoisted(() => ({
  userId: 'u-1234567890' as string | null,
  tables: { roast_profiles: [] as Record<string, unknown>[], profile_triggers: [] as Record<string, unknown>[] },
  requests: [] as string[],
  upsertError: null as { message: string } | null,
  selectError: null as { message: string } | null,
  stampUpdatedAt: null as string | null,
}));
vi.mock('../cloudClient/cloudClient', () => {
  type Row = Record<string, unknown>;
  function from(table: 'roast_profiles' | 'profile_triggers') {
    const rows = () => service.tables[table];
    const filters: Array<(row: Row) => boolean> = [];
    let action: { kind: 'select' | 'update' | 'delete'; body?: Row } = { kind: 'select' };
    const run = () => {
      const matched = rows().filter((row) => filters.every((f) => f(row)));
      if (action.kind === 'update') matched.forEach((row) => Object.assign(row, action.body));
      if (action.kind === 'delete') service.tables[table] = rows().filter((row) => !matched.includes(row));
      if (action.kind === 'select' && service.selectError && table === 'roast_profiles') return { data: null, error: service.selectError };
      return { data: action.kind === 'select' ? matched.map((row) => ({ ...row })) : null, error: null };
    };
    const query = {
      eq(column: string, value: unknown) {
        service.requests.push(`${action.kind} ${table} ${column}=${String(value)}`);
        filters.push((row) => row[column] === value);
        return query;
      },
      in(column: string, values: unknown[]) {
        service.requests.push(`${action.kind} ${table} ${column} in ${values.length}`);
        filters.push((row) => values.includes(row[column]));
        return query;
      },
      maybeSingle: async () => {
        const { data, error } = run();
        return { data: data?.[0] ?? null, error };
      },
      then: (resolve: (value: unknown) => void) => resolve(run()),
    };
    return {
      select: () => ((action = { kind: 'select' }), query),
      update: (body: Row) => ((action = { kind: 'update', body }), query),
      delete: () => ((action = { kind: 'delete' }), query),
      insert: async (list: Row[]) => {
        service.requests.push(`insert ${table} ${list.map((row) => row.id).join(',')}`);
        rows().push(...list);
        return { error: null };
      },
      upsert: async (row: Row) => {
        service.requests.push(`upsert ${table} ${String(row.id)}`);
        if (service.upsertError) return { error: service.upsertError };
        const stored = { ...row, updated_at: service.stampUpdatedAt ?? row.updated_at };
        service.tables[table] = [...rows().filter((r) => r.id !== row.id), stored];
        return { error: null };
      },
    };
  }
  return { cloudClient: { from } };
});
vi.mock('../cloudClient/currentUserId', () => ({ currentUserId: async () => service.userId }));

// The local database: stored JSON columns, trigger rows and synced marks.
const local = vi.hoisted(() => ({
  triggers: [] as Record<string, unknown>[],
  synced: [] as string[],
  batches: [] as Array<Array<{ sql: string; params: unknown[] }>>,
  failBatch: null as RegExp | null,
}));
vi.mock('../bindings/database', () => ({
  dbQuery: vi.fn(async (sql: string, params: unknown[] = []) => {
    if (sql.startsWith('SELECT id, synced_at')) return local.synced.map((id) => ({ id, synced_at: '2026-01-01T00:00:00.000Z' }));
    if (sql.includes('FROM profile_triggers')) return local.triggers.filter((t) => t.profile_id === params[0]);
    return [];
  }),
  dbExecuteBatch: vi.fn(async (statements: Array<{ sql: string; params: unknown[] }>) => {
    if (local.failBatch && statements.some((s) => local.failBatch!.test(s.sql))) throw new Error('disk full');
    local.batches.push(statements);
    return [];
  }),
}));

import { newProfileDefaults, type ProfileRecord } from '../model/profileRecord';
import { profileToCloudRow } from './profileCloudRows';
import { deleteProfileInCloud, pushProfileToCloud, syncWithServer } from './profileSync';

const OLD = '2026-03-01T10:00:00.000Z';
const NEW = '2026-03-01T11:00:00.000Z';

function profile(id: string, updatedAt = OLD): ProfileRecord {
  return { ...newProfileDefaults(), id, name: `Profile ${id}`, description: '', createdAt: OLD, updatedAt };
}
const cloudProfile = (id: string, updatedAt = OLD, extra: Record<string, unknown> = {}) => ({ ...profileToCloudRow(profile(id, updatedAt), 'u-1234567890'), ...extra });
const storedTrigger = (id: string, profileId: string, order: number) => ({
  id, profile_id: profileId, name: id, enabled: 1, before_tp: 0, persist_after_stop: 0,
  conditions: '[{"id":"c","condition":"bt","operation":"gte","value":"150"}]', actions: '[{"id":"a","action":"fan","value":40}]',
  display_order: order, created_at: OLD, updated_at: OLD,
});

beforeEach(() => {
  Object.assign(service, { userId: 'u-1234567890', requests: [], upsertError: null, selectError: null, stampUpdatedAt: null });
  service.tables = { roast_profiles: [], profile_triggers: [] };
  Object.assign(local, { triggers: [], synced: [], batches: [], failBatch: null });
  for (const level of ['info', 'warn', 'log'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

describe('pushing one profile', () => {
  it('upserts, sends the blobs, replaces the cloud triggers with the local list, then reads back the service time', async () => {
    service.tables.profile_triggers.push({ id: 'stale', profile_id: 'p1' }, { id: 'other', profile_id: 'p2' });
    local.triggers = [storedTrigger('t1', 'p1', 0), storedTrigger('t2', 'p1', 1)];
    service.stampUpdatedAt = NEW;
    await expect(pushProfileToCloud(profile('p1'))).resolves.toBe(NEW);
    expect(service.requests).toEqual([
      'upsert roast_profiles p1',
      'update roast_profiles id=p1',
      'delete profile_triggers profile_id=p1',
      'insert profile_triggers t1,t2',
      'select roast_profiles id=p1',
    ]);
    expect(service.tables.profile_triggers.map((t) => t.id)).toEqual(['other', 't1', 't2']);
    expect(service.tables.profile_triggers[1]).toMatchObject({ enabled: true, before_tp: false, actions: [{ action: 'fan', value: 40 }] });
  });

  it('fails with the push text on a refused upsert and asks for a login when signed out', async () => {
    service.upsertError = { message: 'row-level security' };
    await expect(pushProfileToCloud(profile('p1'))).rejects.toThrow('Push failed (Profile p1): row-level security');
    service.userId = null;
    await expect(pushProfileToCloud(profile('p1'))).rejects.toThrow('Login required');
  });

  it('a delete removes only the cloud profile row', async () => {
    service.tables.roast_profiles.push(cloudProfile('p1'), cloudProfile('p2'));
    await deleteProfileInCloud('p1');
    expect(service.tables.roast_profiles.map((row) => row.id)).toEqual(['p2']);
    expect(service.requests).toEqual(['delete roast_profiles id=p1']);
  });
});

describe('the profile list Sync', () => {
  it('merges both ways: newer wins, new local ones go up, cloud ones come down, server deletions are removed', async () => {
    service.tables.roast_profiles.push(cloudProfile('newer-here', OLD), cloudProfile('newer-there', NEW), cloudProfile('same'), cloudProfile('only-there'));
    service.tables.profile_triggers.push({ ...storedTrigger('ct', 'only-there', 0), enabled: true, before_tp: false, persist_after_stop: false, conditions: [], actions: [] });
    local.synced = ['gone-there', 'newer-here', 'newer-there', 'same'];
    const { result, profiles } = await syncWithServer([profile('newer-here', NEW), profile('new-here'), profile('gone-there'), profile('newer-there', OLD), profile('same')]);

    expect(result).toEqual({ pushed: 2, pulled: 1, updated: 1, synced: 1, deleted: 1, errors: [] });
    expect(profiles.map((p) => [p.id, p.updatedAt])).toEqual([
      ['new-here', OLD], ['only-there', OLD], ['newer-here', NEW], ['newer-there', NEW], ['same', OLD],
    ]);
    const [removal, saved, stamps] = local.batches;
    expect(removal).toEqual([
      { sql: 'DELETE FROM profile_triggers WHERE profile_id = ?1', params: ['gone-there'] },
      { sql: 'DELETE FROM roast_profiles WHERE id = ?1', params: ['gone-there'] },
    ]);
    expect(saved.filter((s) => s.sql.startsWith('INSERT INTO roast_profiles')).map((s) => s.params[0])).toEqual(['only-there', 'newer-there']);
    expect(saved.filter((s) => s.sql.startsWith('INSERT INTO profile_triggers')).map((s) => s.params[0])).toEqual(['ct']);
    expect(stamps.map((s) => s.params.at(-1)).sort()).toEqual(['new-here', 'newer-here', 'newer-there', 'only-there', 'same']);
  });

  it('a failed first push is reported and leaves the profile unstamped, to be pushed again next time', async () => {
    service.upsertError = { message: 'offline' };
    const { result, profiles } = await syncWithServer([profile('new-here')]);
    expect(result.errors).toEqual(['Push failed (Profile new-here): offline']);
    expect(profiles.map((p) => p.id)).toEqual(['new-here']);
    expect(local.batches).toEqual([]);
  });

  it('an invalid cloud row is reported and never replaces or deletes the local profile', async () => {
    service.tables.roast_profiles.push(cloudProfile('p1', NEW, { charge_temp: 'hot' }), cloudProfile('p2', NEW, { id: 'p2', events_json: '{' }));
    local.synced = ['p1'];
    const { result, profiles } = await syncWithServer([profile('p1')]);
    expect(result.errors).toHaveLength(2);
    expect(result.errors[0]).toMatch(/^Skipped invalid server profile \(p1\): charge_temp/);
    expect(profiles.map((p) => [p.id, p.updatedAt])).toEqual([['p1', OLD]]);
    expect(local.batches).toEqual([]);
  });

  it('when storing pulled profiles fails, the list keeps the local versions and the run says so', async () => {
    service.tables.roast_profiles.push(cloudProfile('only-there'), cloudProfile('newer-there', NEW));
    local.failBatch = /^INSERT INTO roast_profiles/;
    const { result, profiles } = await syncWithServer([profile('newer-there', OLD)]);
    expect(result.errors).toEqual(['Saving to the local database failed: disk full']);
    expect(profiles.map((p) => [p.id, p.updatedAt])).toEqual([['newer-there', OLD]]);
  });

  it.each([
    ['signed out', () => (service.userId = null), 'Login required'],
    ['a failed query', () => (service.selectError = { message: 'timeout' }), 'Server query failed: timeout'],
  ])('%s answers the local list unchanged with one error', async (_case, arrange, error) => {
    arrange();
    const mine = [profile('p1')];
    const { result, profiles } = await syncWithServer(mine);
    expect(result.errors).toEqual([error]);
    expect(profiles).toBe(mine);
  });
});
