import { beforeEach, describe, expect, it, vi } from 'vitest';

// A fake service holding cloud roast_sessions rows; writes can be refused.
const service = vi.hoisted(() => ({
  userId: 'u1' as string | null,
  rows: [] as Record<string, unknown>[],
  upsertError: null as { message: string } | null,
  upserts: [] as Record<string, unknown>[],
}));
vi.mock('../cloudClient/cloudClient', () => {
  type Row = Record<string, unknown>;
  function from() {
    const filters: Array<(row: Row) => boolean> = [];
    let update: Row | null = null;
    let columns: string[] | null = null;
    const pick = (row: Row) => (columns ? Object.fromEntries(columns.map((c) => [c, row[c] ?? null])) : { ...row });
    const run = () => {
      const matched = service.rows.filter((row) => filters.every((f) => f(row)));
      if (update) matched.forEach((row) => Object.assign(row, update));
      return { data: update ? null : matched.map(pick), error: null };
    };
    const query = {
      eq(column: string, value: unknown) {
        filters.push((row) => row[column] === value);
        return query;
      },
      maybeSingle: async () => ({ data: run().data?.[0] ?? null, error: null }),
      then: (resolve: (value: unknown) => void) => resolve(run()),
    };
    return {
      select: (list: string) => ((columns = list === '*' ? null : list.split(',')), query),
      update: (body: Row) => ((update = body), query),
      upsert: async (row: Row) => {
        if (service.upsertError) return { error: service.upsertError };
        service.upserts.push(row);
        service.rows = [...service.rows.filter((r) => r.id !== row.id), { ...row }];
        return { error: null };
      },
    };
  }
  return { cloudClient: { from } };
});
vi.mock('../cloudClient/currentUserId', () => ({ currentUserId: async () => service.userId }));

// The local database: the stored detail of each session and every write.
const local = vi.hoisted(() => ({
  details: new Map<string, Record<string, unknown>>(),
  writes: [] as Array<{ sql: string; params: unknown[] }>,
}));
vi.mock('../bindings/database', () => ({
  dbQuery: vi.fn(async (sql: string, params: unknown[] = []) => {
    if (sql.startsWith('SELECT device_info')) return [{ device_info: '{"os":"test"}' }];
    const detail = local.details.get(String(params[0]));
    return detail ? [detail] : [];
  }),
  dbExecute: vi.fn(async (sql: string, params: unknown[] = []) => {
    local.writes.push({ sql, params });
    return { rowsAffected: 1 };
  }),
  dbExecuteBatch: vi.fn(async (statements: Array<{ sql: string; params: unknown[] }>) => {
    local.writes.push(...statements);
    return [];
  }),
}));

import type { RoastSession } from '../model/roastSession';
import type { SessionDetail } from '../model/sessionRows';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { sessionToCloudRow } from './sessionCloudRows';
import { fullSync, pushSessionToCloud } from './sessionSync';

const OLD = '2026-03-01T10:00:00.000Z';
const NEW = '2026-03-01T11:00:00.000Z';

const session = (id: string, updatedAt = OLD, extra: Partial<RoastSession> = {}): RoastSession => ({
  id, startTime: OLD, createdAt: OLD, updatedAt, notes: '', beanName: 'Local bean', ...extra,
});
const storedDetail = {
  data_points_json: '[[0,180,220,null,70,null,null,null]]',
  control_events_json: '[[5,3,70]]',
  events_json: '[{"type":"charge","time":0,"bt":180,"auto":true}]',
  phases_json: '[]',
};
const writesMatching = (pattern: RegExp) => local.writes.filter((w) => pattern.test(w.sql));

beforeEach(() => {
  Object.assign(service, { userId: 'u1', rows: [], upsertError: null, upserts: [] });
  local.details = new Map();
  local.writes = [];
  useGeneralSettingsStore.setState({ autoSyncEnabled: true });
  for (const level of ['info', 'warn', 'log'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

describe('pushing one saved session', () => {
  it('sends the row with its detail and device info, then stamps the local row', async () => {
    const detail: SessionDetail = {
      dataPoints: [{ sessionId: 's1', timestamp: 0, bt: 180, et: 220, ror: null, power: 70 }],
      controlEvents: [
        { sessionId: 's1', time: 1, power: 70 },
        { sessionId: 's1', time: 2, drumSpeed: 55 },
        { sessionId: 's1', time: 3, pressure: 20 },
        { sessionId: 's1', time: 4, airSetpoint: 30 },
        { sessionId: 's1', time: 5 },
      ],
      events: [{ id: 0, sessionId: 's1', eventType: 'charge', time: 0, bt: 180, auto: true }],
      phases: [],
    };
    await pushSessionToCloud(session('s1'), detail);
    const [row] = service.upserts;
    expect(row).toMatchObject({ id: 's1', user_id: 'u1', device_info: '{"os":"test"}', events_json: '[{"type":"charge","time":0,"bt":180,"auto":true}]' });
    expect(JSON.parse(row.control_events_json as string)).toEqual([
      [1, 3, 70],
      [2, 1, 55],
      [3, 0, 20],
      [4, 2, 30],
      [5, 2, 0],
    ]);
    expect(writesMatching(/SET synced_at = \?1, pending_sync = 0/).map((w) => w.params[1])).toEqual(['s1']);
  });

  it('with automatic sync off a save sends nothing, while the manual Sync still pushes the session', async () => {
    useGeneralSettingsStore.setState({ autoSyncEnabled: false });
    await pushSessionToCloud(session('s1'), { dataPoints: [], controlEvents: [], events: [], phases: [] });
    expect(service.upserts).toEqual([]);
    local.details.set('s1', storedDetail);
    const { result } = await fullSync([session('s1')]);
    expect(result).toMatchObject({ pushed: 1, errors: [] });
    expect(service.upserts[0]).toMatchObject({ id: 's1', ...storedDetail });
  });
});

describe('full synchronisation', () => {
  it('answers "Login required" and the local list unchanged when nobody is signed in', async () => {
    service.userId = null;
    const mine = [session('s1')];
    const { result, sessions } = await fullSync(mine);
    expect(result.errors).toEqual(['Login required']);
    expect(sessions).toBe(mine);
    expect(local.writes).toEqual([]);
  });

  it('reports a refused push of a local-only session and marks it pending, keeping it listed', async () => {
    service.upsertError = { message: 'refused' };
    const { result, sessions } = await fullSync([session('s1')]);
    expect(result.errors).toEqual(['Push failed (s1): refused']);
    expect(result.pushed).toBe(0);
    expect(writesMatching(/SET pending_sync = 1/).map((w) => w.params)).toEqual([['s1']]);
    expect(writesMatching(/synced_at/)).toEqual([]);
    expect(sessions.map((s) => s.id)).toEqual(['s1']);
  });

  it('soft-deletes a local session the service holds as deleted, and skips deleted cloud-only rows', async () => {
    service.rows = [
      { ...sessionToCloudRow(session('s1'), 'u1'), deleted_at: NEW },
      { ...sessionToCloudRow(session('s2'), 'u1'), deleted_at: NEW },
    ];
    const { result, sessions } = await fullSync([session('s1')]);
    expect(result).toMatchObject({ deleted: 2, pulled: 0, errors: [] });
    expect(sessions).toEqual([]);
    expect(writesMatching(/SET deleted_at = \?1 WHERE id = \?2/).map((w) => w.params)).toEqual([[NEW, 's1']]);
  });

  it('pulls a cloud-only session with its stored-style times normalised and its detail', async () => {
    service.rows = [{ ...sessionToCloudRow(session('s2'), 'u1'), created_at: '2026-03-01 09:00:00', ...storedDetail }];
    const { result, sessions } = await fullSync([]);
    expect(result).toMatchObject({ pulled: 1, errors: [] });
    expect(sessions[0].createdAt).toBe('2026-03-01T09:00:00Z');
    const [insert, points, events] = local.writes;
    expect(insert.sql).toMatch(/^INSERT OR IGNORE INTO roast_sessions/);
    expect(insert.params[30]).toBe('2026-03-01T09:00:00Z');
    expect(JSON.parse(points.params[0] as string)).toEqual(JSON.parse(storedDetail.data_points_json));
    expect(JSON.parse(events.params[0] as string)).toEqual(JSON.parse(storedDetail.events_json));
  });

  it('overwrites the local row from a newer cloud row, keeping local names only where the cloud has none', async () => {
    service.rows = [{ ...sessionToCloudRow(session('s1', NEW, { name: 'Cloud name', notes: 'cloud' }), 'u1'), bean_name: null, ...storedDetail }];
    const { result, sessions } = await fullSync([session('s1', OLD, { name: 'Local name' })]);
    expect(result).toMatchObject({ updated: 1, pushed: 0, errors: [] });
    expect(sessions[0]).toMatchObject({ name: 'Cloud name', notes: 'cloud' });
    const [overwrite] = writesMatching(/^UPDATE roast_sessions SET bean_id=\?1/);
    const p = overwrite.params;
    expect([p[20], p[24], p[26]]).toEqual(['cloud', 'Cloud name', null]); // notes, name, bean name left to COALESCE
    expect([p[29], p[32]]).toEqual([storedDetail.data_points_json, storedDetail.phases_json]);
    expect([p[34], p[35], p[37]]).toEqual([NEW, null, 's1']);
  });

  it('pushes the local row when it is the newer one and counts equal times as in sync', async () => {
    service.rows = [sessionToCloudRow(session('s1', OLD), 'u1'), sessionToCloudRow(session('s2', OLD), 'u1')];
    local.details.set('s1', storedDetail);
    const { result } = await fullSync([session('s1', NEW), session('s2', OLD)]);
    expect(result).toMatchObject({ pushed: 1, synced: 1, updated: 0, errors: [] });
    expect(service.upserts.map((row) => [row.id, row.updated_at])).toEqual([['s1', NEW]]);
  });
});
