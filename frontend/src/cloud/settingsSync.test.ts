// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';

// A fake service: the signed-in user's cached session and one settings row.
const service = vi.hoisted(() => ({
  session: { user: { id: 'u-1' } } as { user: { id: string } } | null,
  refreshed: null as { user: { id: string } } | null,
  row: null as Record<string, unknown> | null,
  selectError: null as { code: string; message: string } | null,
  upsertError: null as { message: string } | null,
  upserts: [] as Array<{ row: Record<string, unknown>; options: unknown }>,
}));
vi.mock('../cloudClient/cloudClient', () => {
  const query = {
    select: () => query,
    eq: () => query,
    single: async () =>
      service.selectError
        ? { data: null, error: service.selectError }
        : service.row
          ? { data: service.row, error: null }
          : { data: null, error: { code: 'PGRST116', message: 'no rows' } },
    upsert: async (row: Record<string, unknown>, options: unknown) => {
      service.upserts.push({ row, options });
      return { error: service.upsertError };
    },
  };
  return {
    cloudClient: {
      from: (table: string) => (table === 'general_settings' ? query : null),
      auth: {
        getSession: async () => ({ data: { session: service.session }, error: null }),
        refreshSession: async () =>
          service.refreshed
            ? { data: { session: service.refreshed }, error: null }
            : { data: { session: null }, error: { message: 'Invalid Refresh Token' } },
      },
    },
  };
});
const local = vi.hoisted(() => ({ executed: [] as unknown[] }));
vi.mock('../bridge', () => ({
  isInShell: () => true,
  listen: vi.fn(),
  invoke: vi.fn(async (cmd: string, args: unknown) => {
    if (cmd === 'db_execute') local.executed.push(args);
    return cmd === 'db_query' ? [] : null;
  }),
}));

import { useEventStore } from '../stores/eventStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { loadSettingsAtStart } from '../stores/settingsPersistence';
import { currentUserId, pushSettingsToCloud, syncSettingsWithCloud } from './settingsSync';

const STORE_TIME = '2026-03-01T10:00:00.000Z';

beforeEach(async () => {
  Object.assign(service, { session: { user: { id: 'u-1' } }, refreshed: null, row: null, selectError: null, upsertError: null, upserts: [] });
  local.executed = [];
  // The stores started fresh; the start-up reconciliation lets writes through.
  await loadSettingsAtStart();
  local.executed = [];
  useGeneralSettingsStore.setState({ ...useGeneralSettingsStore.getInitialState(), updatedAt: STORE_TIME });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

describe('pushSettingsToCloud', () => {
  it('upserts the user row keyed by user_id with typed values and the store time stamp', async () => {
    await pushSettingsToCloud();
    expect(service.upserts).toHaveLength(1);
    const { row, options } = service.upserts[0];
    expect(options).toEqual({ onConflict: 'user_id' });
    expect(row).toMatchObject({
      user_id: 'u-1',
      theme_mode: 'system',
      auto_sync_enabled: true,
      start_delay_enabled: true,
      drying_phase: { min: 30, max: 160, color: '#4ade80' },
      updated_at: STORE_TIME,
    });
    expect(row.chart_settings).toMatchObject({ bgOpacity: 0.5 });
    expect(row).not.toHaveProperty('id');
    expect(Object.keys(row)).toHaveLength(34);
  });

  it.each([
    ['synchronisation is off', () => useGeneralSettingsStore.setState({ autoSyncEnabled: false })],
    ['nobody is signed in', () => Object.assign(service, { session: null })],
  ])('pushes nothing when %s', async (_case, arrange) => {
    arrange();
    await pushSettingsToCloud();
    expect(service.upserts).toEqual([]);
  });

  it('logs a refused push', async () => {
    service.upsertError = { message: 'new row violates row-level security policy' };
    await pushSettingsToCloud();
    expect(console.warn).toHaveBeenCalledWith('[settings-sync] push failed:', 'new row violates row-level security policy');
  });
});

describe('currentUserId', () => {
  it('refreshes a missing cached session once', async () => {
    Object.assign(service, { session: null, refreshed: { user: { id: 'u-2' } } });
    await expect(currentUserId()).resolves.toBe('u-2');
    expect(console.warn).toHaveBeenCalledWith('[settings-sync] cached session missing, attempting refresh');
    service.refreshed = null;
    await expect(currentUserId()).resolves.toBeUndefined();
    expect(console.warn).toHaveBeenCalledWith('[settings-sync] session refresh failed:', 'Invalid Refresh Token');
  });
});

describe('syncSettingsWithCloud', () => {
  const cloudRow = (updated_at: string) => ({
    user_id: 'u-1',
    theme_mode: 'light',
    weight_unit: 'lb',
    drying_phase: { min: 20, max: 150, color: '#00ff00' },
    maillard_phase: { min: 150, max: 190, color: '#d4a017' },
    development_phase: { min: 190, max: 230, color: '#f97316' },
    auto_save_session: true,
    chart_settings: { rorAxis: { max: 40 } },
    event_settings: { autoDetect: { sc: true } },
    updated_at,
  });

  it('pushes when the user has no row yet', async () => {
    await expect(syncSettingsWithCloud()).resolves.toEqual({ action: 'pushed' });
    expect(service.upserts).toHaveLength(1);
  });

  it('pulls a newer cloud row into the stores and the local row', async () => {
    service.row = cloudRow('2026-04-01T00:00:00+00:00');
    await expect(syncSettingsWithCloud()).resolves.toEqual({ action: 'pulled' });
    expect(useGeneralSettingsStore.getState()).toMatchObject({
      themeMode: 'light',
      weightUnit: 'lb',
      autoSaveSession: true,
      autoSyncEnabled: true,
      replayEnabled: false,
      dryingPhase: { min: 20, max: 150, color: '#00ff00' },
    });
    expect(useEventStore.getState().settings.autoDetect.sc).toBe(true);
    expect(local.executed).toHaveLength(1);
    expect(service.upserts).toEqual([]);
  });

  it('checks a pulled row field by field: bad fields keep the local values and the local save stays whole', async () => {
    const phase = { min: 10, max: 140, color: '#123456' };
    useGeneralSettingsStore.setState({ themeMode: 'dark', startDelaySeconds: 7, ignoreErrors: true, dryingPhase: phase });
    service.row = {
      ...cloudRow('2026-04-01T00:00:00+00:00'),
      theme_mode: null,
      start_delay_seconds: 'ten',
      ignore_errors: 'yes',
      drying_phase: { min: 'low', max: 150, color: '#00ff00' },
      export_dir: null,
    };
    await expect(syncSettingsWithCloud()).resolves.toEqual({ action: 'pulled' });
    expect(useGeneralSettingsStore.getState()).toMatchObject({
      themeMode: 'dark',
      startDelaySeconds: 7,
      ignoreErrors: true,
      dryingPhase: phase,
      exportDir: '',
      weightUnit: 'lb',
    });
    const { params } = (local.executed[0] as { request: { params: unknown[] } }).request;
    expect(params.filter((value) => value === null || value === undefined)).toEqual([]);
  });

  it('pushes a newer store once, after which the two agree', async () => {
    service.row = cloudRow('2026-02-01T00:00:00+00:00');
    await expect(syncSettingsWithCloud()).resolves.toEqual({ action: 'pushed' });
    service.row = { ...cloudRow('x'), updated_at: service.upserts[0].row.updated_at };
    await expect(syncSettingsWithCloud()).resolves.toEqual({ action: 'none' });
  });

  it.each([
    ['nobody signed in', () => Object.assign(service, { session: null }), 'Not authenticated'],
    ['a read failure', () => (service.selectError = { code: '42501', message: 'permission denied' }), 'permission denied'],
    ['a refused push', () => (service.upsertError = { message: 'payload too large' }), 'payload too large'],
  ])('answers none with the reason on %s', async (_case, arrange, reason) => {
    arrange();
    await expect(syncSettingsWithCloud()).resolves.toEqual({ action: 'none', error: reason });
  });
});
