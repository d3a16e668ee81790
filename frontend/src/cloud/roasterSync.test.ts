import { beforeEach, describe, expect, it, vi } from 'vitest';

// A fake service holding the user's cloud roasters; reads and writes can fail.
const service = vi.hoisted(() => ({
  userId: 'u1' as string | null,
  rows: [] as Record<string, unknown>[],
  selectError: null as { message: string } | null,
  refuseUpsertOf: null as string | null,
  upserts: [] as string[],
}));
vi.mock('../cloudClient/cloudClient', () => {
  type Row = Record<string, unknown>;
  function from() {
    const filters: Array<(row: Row) => boolean> = [];
    const query = {
      eq(column: string, value: unknown) {
        filters.push((row) => row[column] === value);
        return query;
      },
      is(column: string) {
        filters.push((row) => row[column] === null || row[column] === undefined);
        return query;
      },
      not(column: string) {
        filters.push((row) => row[column] !== null && row[column] !== undefined);
        return query;
      },
      then: (resolve: (value: unknown) => void) =>
        resolve(service.selectError ? { data: null, error: service.selectError } : { data: service.rows.filter((row) => filters.every((f) => f(row))), error: null }),
    };
    return {
      select: () => query,
      upsert: async (row: Row) => {
        if (service.refuseUpsertOf === row.id) return { error: { message: 'refused' } };
        service.upserts.push(String(row.id));
        // As the real service: an upsert merges into the stored row and keeps
        // any column the request does not send, deleted_at included.
        const stored = service.rows.find((r) => r.id === row.id);
        service.rows = [...service.rows.filter((r) => r.id !== row.id), { deleted_at: null, ...stored, ...row }];
        return { error: null };
      },
    };
  }
  return { cloudClient: { from } };
});
vi.mock('../cloudClient/currentUserId', () => ({ currentUserId: async () => service.userId }));
vi.mock('../stores/generalSettingsStore', () => ({ useGeneralSettingsStore: { getState: () => ({ autoSyncEnabled: true }) } }));

const local = vi.hoisted(() => ({
  synced: new Map<string, string | null>(),
  batches: [] as Array<Array<{ sql: string; params: unknown[] }>>,
}));
vi.mock('../bindings/database', () => ({
  dbQuery: vi.fn(async () => [...local.synced].map(([id, synced_at]) => ({ id, synced_at }))),
  dbExecuteBatch: vi.fn(async (statements: Array<{ sql: string; params: unknown[] }>) => {
    local.batches.push(statements);
    return [];
  }),
}));

import '../i18n';
import type { RoasterRecord } from '../model/roasterRecord';
import { pushRoasterToCloud, roasterToCloudRow, syncRoasters, UPSERT_ROASTER_SQL } from './roasterSync';

const OLD = '2026-03-01T10:00:00.000Z';
const NEW = '2026-03-01T11:00:00.000Z';
const roaster = (id: string, extra: Partial<RoasterRecord> = {}): RoasterRecord => ({
  id, name: `Roaster ${id}`, manufacturer: 'Acme', model: 'R1', capacity: 5, heatSource: 'gas', connectionType: 'ethernet',
  useExternalAccess: false, protocol: 'modbus', isActive: false, createdAt: OLD, updatedAt: OLD, ...extra,
});
const cloudRow = (r: RoasterRecord, extra: Record<string, unknown> = {}) => ({ ...roasterToCloudRow(r, 'u1'), deleted_at: null, ...extra });
const written = () => local.batches.flat();
const syncedAtWritten = (id: string) => written().find((s) => s.sql === UPSERT_ROASTER_SQL && s.params[0] === id)?.params[27];

beforeEach(() => {
  Object.assign(service, { userId: 'u1', rows: [], selectError: null, refuseUpsertOf: null, upserts: [] });
  local.synced = new Map();
  local.batches = [];
  for (const level of ['info', 'warn', 'log', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

describe('roaster synchronisation', () => {
  it('keeps the service\'s copy of a roaster changed on both sides, with the local network fields the service lacks', async () => {
    const mine = roaster('r1', { name: 'Local name', wifiAddress: '10.0.0.9', wifiPort: 502, updatedAt: NEW });
    service.rows = [cloudRow(roaster('r1', { name: 'Cloud name', samplingInterval: 250 }))];
    const { result, roasters } = await syncRoasters([mine]);
    expect(result).toMatchObject({ updated: 1, pushed: 0, pulled: 0, errors: [] });
    expect(roasters).toHaveLength(1);
    expect(roasters[0]).toMatchObject({ name: 'Cloud name', wifiAddress: '10.0.0.9', wifiPort: 502, samplingInterval: 250, updatedAt: OLD });
    expect(syncedAtWritten('r1')).toEqual(expect.any(String));
    expect(service.upserts).toEqual([]);
  });

  it('removes what the service deleted or no longer holds, pushes what is new, and pulls what it lacks', async () => {
    local.synced = new Map([['gone', OLD], ['missing', OLD], ['new', null]]);
    service.rows = [cloudRow(roaster('gone'), { deleted_at: NEW }), cloudRow(roaster('theirs'))];
    const { result, roasters } = await syncRoasters([roaster('gone'), roaster('missing'), roaster('new')]);
    expect(result).toMatchObject({ deleted: 2, pushed: 1, pulled: 1, errors: [] });
    expect(roasters.map((r) => r.id)).toEqual(['new', 'theirs']);
    expect(service.upserts).toEqual(['new']);
    expect(written().filter((s) => s.sql.startsWith('DELETE')).map((s) => s.params)).toEqual([['gone'], ['missing']]);
    expect(syncedAtWritten('new')).toEqual(expect.any(String));
    expect(console.info).toHaveBeenCalledWith('[roaster-sync] server-deleted, removing local:', 'gone', 'Roaster gone');
    expect(console.info).toHaveBeenCalledWith('[roaster-sync] server-missing, removing local:', 'missing', 'Roaster missing');
  });

  it('keeps which roaster this device drives: an updated roaster keeps its local choice, a new one arrives inactive', async () => {
    service.rows = [cloudRow(roaster('mine', { isActive: false })), cloudRow(roaster('other', { isActive: false })), cloudRow(roaster('new', { isActive: true }))];
    const { roasters } = await syncRoasters([roaster('mine', { isActive: true }), roaster('other', { isActive: false })]);
    expect(Object.fromEntries(roasters.map((r) => [r.id, r.isActive]))).toEqual({ mine: true, other: false, new: false });
    const activeWritten = Object.fromEntries(written().filter((s) => s.sql === UPSERT_ROASTER_SQL).map((s) => [s.params[0], s.params[24]]));
    expect(activeWritten).toEqual({ mine: 1, other: 0, new: 0 });
  });

  it('a soft-deleted roaster edited again comes back on the service, and the next sync keeps it', async () => {
    service.rows = [cloudRow(roaster('r1'), { deleted_at: OLD })];
    await pushRoasterToCloud(roaster('r1', { name: 'Edited', updatedAt: NEW }));
    expect(service.rows[0]).toMatchObject({ name: 'Edited', deleted_at: null });
    local.synced = new Map([['r1', OLD]]);
    const { roasters } = await syncRoasters([roaster('r1', { name: 'Edited', updatedAt: NEW })]);
    expect(roasters.map((r) => r.name)).toEqual(['Edited']);
  });

  it('keeps a roaster whose push was refused, unstamped, and reports it', async () => {
    local.synced = new Map([['new', null]]);
    service.refuseUpsertOf = 'new';
    const { result, roasters } = await syncRoasters([roaster('new')]);
    expect(result.errors).toEqual(['Push failed (Roaster new): refused']);
    expect(roasters.map((r) => r.id)).toEqual(['new']);
    expect(syncedAtWritten('new')).toBeNull();
  });

  it.each([
    ['nobody is signed in', () => (service.userId = null), 'Login required'],
    ['the service refuses the read', () => (service.selectError = { message: 'boom' }), 'Server query failed: boom'],
  ])('changes nothing locally when %s', async (_name, arrange, error) => {
    arrange();
    const mine = [roaster('r1')];
    const { result, roasters } = await syncRoasters(mine);
    expect(result.errors).toEqual([error]);
    expect(roasters).toBe(mine);
    expect(local.batches).toEqual([]);
  });
});
