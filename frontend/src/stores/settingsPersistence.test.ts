// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';

// A fake back end holding one general_settings row, answering the two
// statements the settings make.
const backend = vi.hoisted(() => ({
  row: null as Record<string, unknown> | null,
  executed: [] as Array<{ sql: string; params: unknown[] }>,
  failQuery: false,
}));
vi.mock('../bridge', () => ({
  isInShell: () => true,
  listen: vi.fn(),
  invoke: vi.fn(async (cmd: string, args: { request: { sql: string; params: unknown[] } }) => {
    if (cmd === 'db_query') {
      if (backend.failQuery) throw 'Database error: Query failed: disk I/O error';
      return backend.row ? [backend.row] : [];
    }
    if (cmd === 'db_execute') {
      backend.executed.push(args.request);
      return { rowsAffected: 1, lastInsertId: null };
    }
    throw `Command ${cmd} not found`;
  }),
}));

const OLD = '2026-01-01T00:00:00.000Z';
const NEW = '2026-06-01T12:00:00.000Z';

function savedEntry(key: string, state: unknown, version = 0) {
  localStorage.setItem(key, JSON.stringify({ state, version }));
}

function rowWith(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: 'local',
    theme_mode: 'light',
    ignore_errors: 0,
    auto_save_session: 1,
    offset_tracking: 0,
    reset_setpoints_on_load: 1,
    start_delay_enabled: 0,
    start_delay_seconds: 9,
    default_playback_mode: 'record',
    reset_setpoints_on_complete: 1,
    show_profile_preview_on_load: 1,
    software_bean_ror: 1,
    air_ror_enabled: 0,
    ror_period: '30s',
    duplicate_interpolation: 0.5,
    spike_filter_level: 2,
    base_smooth_window: 5,
    charge_detection_enabled: 0,
    charge_detection_temp_drop: 5,
    charge_detection_timeout: 15,
    discharge_detection_enabled: 1,
    discharge_detection_countdown: 15,
    drying_phase: '{"min":30,"max":150,"color":"#4ade80"}',
    maillard_phase: '{"min":150,"max":190,"color":"#d4a017"}',
    development_phase: '{"min":190,"max":230,"color":"#f97316"}',
    temperature_unit: 'fahrenheit',
    weight_unit: 'lb',
    live_handoff_enabled: 0,
    auto_export_alog: 1,
    export_dir: '/roasts',
    updated_at: NEW,
    chart_settings: '{"measurementAxis":{"max":300},"bgOpacity":1.7,"bgIsVisible":false}',
    event_settings: '{"fcTemp":199,"autoDetect":{"sc":true}}',
    auto_sync_enabled: null,
    ...overrides,
  };
}

async function load() {
  vi.resetModules();
  const persistence = await import('./settingsPersistence');
  const general = (await import('./generalSettingsStore')).useGeneralSettingsStore;
  const chart = (await import('./chartSettingsStore')).useChartSettingsStore;
  const events = (await import('./eventStore')).useEventStore;
  const background = (await import('./backgroundCurveStore')).useBackgroundCurveStore;
  return { persistence, general, chart, events, background };
}

function writtenRow() {
  expect(backend.executed).toHaveLength(1);
  const { sql, params } = backend.executed[0];
  const columns = /^INSERT INTO general_settings \(id, (.*?)\) VALUES \('local', (.*?)\) ON CONFLICT\(id\) DO UPDATE SET (.*)$/.exec(sql);
  expect(columns).not.toBeNull();
  const names = columns![1].split(', ');
  expect(columns![2]).toBe(names.map((_, i) => `?${i + 1}`).join(', '));
  expect(columns![3]).toBe(names.map((name, i) => `${name}=?${i + 1}`).join(', '));
  expect(params).toHaveLength(33);
  return Object.fromEntries(names.map((name, i) => [name, params[i]]));
}

beforeEach(() => {
  localStorage.clear();
  backend.row = null;
  backend.executed = [];
  backend.failQuery = false;
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

describe('loadSettingsAtStart', () => {
  it('on a first start writes the row from the store: its defaults and its own time stamp', async () => {
    const { persistence, general } = await load();
    await persistence.loadSettingsAtStart();
    const row = writtenRow();
    expect(row).toMatchObject({
      theme_mode: 'system',
      auto_save_session: 0,
      start_delay_enabled: 1,
      start_delay_seconds: 5,
      auto_sync_enabled: 1,
      drying_phase: '{"min":30,"max":160,"color":"#4ade80"}',
      updated_at: general.getState().updatedAt,
    });
    expect(JSON.parse(row.chart_settings as string)).toMatchObject({ bgOpacity: 0.5, bgIsVisible: true, timeAxis: { max: '16:00' } });
    expect(JSON.parse(row.event_settings as string)).toMatchObject({ fcTemp: 195, autoDetect: { sc: false } });
  });

  it('takes a newer row whole: its values and time stamp, replay off, chart and event settings applied', async () => {
    savedEntry('brimvale-general-settings', { themeMode: 'dark', replayEnabled: true, updatedAt: OLD });
    savedEntry('brimvale-chart-settings', {});
    savedEntry('brimvale-event-settings', { settings: {} });
    backend.row = rowWith();
    const { persistence, general, chart, events, background } = await load();
    await persistence.loadSettingsAtStart();
    expect(general.getState()).toMatchObject({
      themeMode: 'light',
      autoSaveSession: true,
      startDelayEnabled: false,
      rorPeriod: '30s',
      maillardPhase: { min: 150, max: 190, color: '#d4a017' },
      autoSyncEnabled: true,
      replayEnabled: false,
      exportDir: '/roasts',
      updatedAt: NEW,
    });
    expect(chart.getState().measurementAxis).toEqual({ min: 0, max: 300, step: 20 });
    expect(background.getState()).toMatchObject({ opacity: 1, isVisible: false });
    expect(events.getState().settings).toMatchObject({ fcTemp: 199, autoDetect: { sc: true, charge: true } });
    expect(backend.executed).toEqual([]);
  });

  it('a store without a saved entry takes an older row instead of overwriting it', async () => {
    backend.row = rowWith({ updated_at: '2020-01-01 08:00:00' });
    const { persistence, general, chart } = await load();
    await persistence.saveSettingsToDb();
    expect(backend.executed).toEqual([]);
    await persistence.loadSettingsAtStart();
    expect(backend.executed).toEqual([]);
    expect(general.getState()).toMatchObject({ themeMode: 'light', exportDir: '/roasts', updatedAt: '2020-01-01 08:00:00' });
    expect(chart.getState().measurementAxis.max).toBe(300);
    // From now on changes are written as usual.
    general.getState().set({ exportDir: '/elsewhere' });
    await persistence.saveSettingsToDb();
    expect(writtenRow().export_dir).toBe('/elsewhere');
  });

  it.each([
    ['a store newer than the row writes the row', NEW, OLD, 1],
    ['an equal time changes nothing', NEW, NEW, 0],
    ['an unreadable row time changes nothing', NEW, 'yesterday', 0],
  ])('%s', async (_case, storeTime, rowTime, writes) => {
    savedEntry('brimvale-general-settings', { themeMode: 'dark', exportDir: '/mine', updatedAt: storeTime });
    savedEntry('brimvale-chart-settings', {});
    savedEntry('brimvale-event-settings', { settings: {} });
    backend.row = rowWith({ updated_at: rowTime });
    const { persistence, general } = await load();
    await persistence.loadSettingsAtStart();
    expect(backend.executed).toHaveLength(writes);
    expect(general.getState()).toMatchObject({ themeMode: 'dark', exportDir: '/mine' });
    if (writes) expect(writtenRow()).toMatchObject({ theme_mode: 'dark', export_dir: '/mine', updated_at: storeTime });
  });

  it.each([
    ['with saved choices', true],
    ['with nothing saved', false],
  ])('a row read that fails is logged and nothing is written over the row, %s', async (_case, saved) => {
    if (saved) {
      savedEntry('brimvale-general-settings', { updatedAt: OLD });
      savedEntry('brimvale-chart-settings', {});
      savedEntry('brimvale-event-settings', { settings: {} });
    }
    backend.failQuery = true;
    const { persistence } = await load();
    await persistence.loadSettingsAtStart();
    expect(console.warn).toHaveBeenCalledWith('[settings-sync] SQLite load failed:', 'Database error: Query failed: disk I/O error');
    expect(backend.executed).toEqual([]);
    // Defaults never go over the row later either; saved choices still do.
    await persistence.saveSettingsToDb();
    expect(backend.executed).toHaveLength(saved ? 1 : 0);
  });
});

describe('applying stored settings objects', () => {
  it('merges chart groups, sets colours and clamps the background opacity; ignores non-objects', async () => {
    const { persistence, chart, background } = await load();
    persistence.applyChartSettings('{"colors":{}}');
    persistence.applyChartSettings(null);
    persistence.applyChartSettings({
      timeAxis: { max: '20:00' },
      colors: { beans: '#000000' },
      bgOpacity: 1.7,
      bgSeries: { power: true, bt: null },
    });
    expect(chart.getState().timeAxis).toEqual({ min: '00:00', max: '20:00', step: '01:00' });
    expect(chart.getState().colors).toMatchObject({ beans: '#000000', air: '#7ec8e3' });
    expect(background.getState().opacity).toBe(1);
    expect(background.getState().series).toMatchObject({ power: true, bt: true });
  });

  it('merges autoDetect into the switches and the rest into the event settings', async () => {
    const { persistence, events } = await load();
    persistence.applyEventSettings({ referenceTemp: 'et', autoDetect: { fc: false } });
    persistence.applyEventSettings([1]);
    expect(events.getState().settings).toMatchObject({ referenceTemp: 'et', fcTemp: 195, autoDetect: { fc: false, tp: true } });
  });
});

describe('restoring a store from local storage', () => {
  it.each([
    ['an entry without sc keeps the default switch', { settings: { autoDetect: { charge: false } } }, { charge: false, sc: false, tp: true }],
    ['an entry without settings leaves the defaults', { other: 1 }, { charge: true, sc: false }],
  ])('EventStore: %s', async (_case, state, switches) => {
    savedEntry('brimvale-event-settings', state);
    const { events } = await load();
    expect(events.getState().settings.autoDetect).toMatchObject(switches);
  });

  it('applies a saved general entry shallowly and refuses another version', async () => {
    savedEntry('brimvale-general-settings', { weightUnit: 'lb', dryingPhase: { min: 1, max: 2, color: '#fff' } });
    let { general } = await load();
    expect(general.getState()).toMatchObject({ weightUnit: 'lb', themeMode: 'system', dryingPhase: { min: 1, max: 2, color: '#fff' } });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    savedEntry('brimvale-general-settings', { weightUnit: 'lb' }, 1);
    ({ general } = await load());
    expect(general.getState().weightUnit).toBe('kg');
  });

  it('writes {state, version: 0} under the store key on every change', async () => {
    const { general, chart } = await load();
    general.getState().set({ themeMode: 'light' });
    chart.getState().setColor('ror', '#123456');
    const saved = JSON.parse(localStorage.getItem('brimvale-general-settings')!);
    expect(saved.version).toBe(0);
    expect(saved.state).toMatchObject({ themeMode: 'light', updatedAt: general.getState().updatedAt });
    expect(JSON.parse(localStorage.getItem('brimvale-chart-settings')!).state.colors.ror).toBe('#123456');
  });
});
