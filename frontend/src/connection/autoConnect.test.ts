import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DbRow } from '../bindings/database';
import type { RoastingStatus } from '../bindings/events';
import { roasterFromRow } from '../model/roasterRecord';

const backend = vi.hoisted(() => ({
  activeRows: [] as DbRow[],
  allRows: [] as DbRow[],
  connect: vi.fn(),
  disconnect: vi.fn(),
  statusHandler: undefined as ((event: RoastingStatus) => void) | undefined,
  preset: vi.fn(),
}));

vi.mock('../bindings/database', () => ({
  dbQuery: vi.fn(async (sql: string) => (sql.includes('is_active = 1') ? backend.activeRows : backend.allRows)),
}));
vi.mock('../bindings/device', async (original) => ({
  ...(await original<typeof import('../bindings/device')>()),
  serialConnect: backend.connect,
  serialDisconnect: backend.disconnect,
}));
vi.mock('../bindings/events', () => ({
  onRoastingStatus: vi.fn(async (handler: (event: RoastingStatus) => void) => {
    backend.statusHandler = handler;
    return () => (backend.statusHandler = undefined);
  }),
}));
vi.mock('../cloud/presetSync', () => ({ fetchPresetById: backend.preset }));

// Fresh modules per test: the connect bookkeeping is module state, and a
// test may leave a connect unanswered.
let autoConnect: typeof import('./autoConnect').autoConnect;
let startAutoConnect: typeof import('./autoConnect').startAutoConnect;
let reconnectActiveRoaster: typeof import('./autoConnect').reconnectActiveRoaster;
let useConnectionStore: typeof import('../stores/connectionStore').useConnectionStore;
let useRoasterStore: typeof import('../stores/roasterStore').useRoasterStore;

const row = (id: string, extra: Partial<DbRow> = {}): DbRow => ({
  id,
  name: `Roaster ${id}`,
  protocol: 'modbus',
  ip_address: '127.0.0.1',
  default_port: 5020,
  sampling_interval: 500,
  is_active: 1,
  updated_at: '2026-12-01T00:00:00.000Z',
  ...extra,
});

/** A connect the test answers when it likes. */
function pendingConnect() {
  let resolve!: (value: unknown) => void;
  let reject!: (reason: unknown) => void;
  const answer = new Promise((ok, fail) => ((resolve = ok), (reject = fail)));
  backend.connect.mockReturnValueOnce(answer);
  return { resolve, reject };
}

const status = () => useConnectionStore.getState().status;
let stop: (() => void) | undefined;

beforeEach(async () => {
  vi.resetModules();
  ({ autoConnect, startAutoConnect, reconnectActiveRoaster } = await import('./autoConnect'));
  ({ useConnectionStore } = await import('../stores/connectionStore'));
  ({ useRoasterStore } = await import('../stores/roasterStore'));
  vi.useFakeTimers();
  backend.activeRows = [row('a')];
  backend.allRows = [row('a')];
  backend.connect.mockReset().mockResolvedValue({ success: true, deviceInfo: {} });
  backend.disconnect.mockReset().mockResolvedValue(null);
  backend.preset.mockReset().mockResolvedValue(undefined);
});
afterEach(() => {
  stop?.();
  stop = undefined;
  vi.useRealTimers();
});

describe('autoConnect', () => {
  it('connects the active roaster with its LAN route and loads the roaster list', async () => {
    await autoConnect();
    expect(backend.connect).toHaveBeenCalledWith(
      expect.objectContaining({ protocol: 'modbus', ipAddress: '127.0.0.1', port: 5020, pollIntervalMs: 500, baudRate: 19200, portName: '' }),
    );
    expect(status()).toBe('connected');
    expect(useConnectionStore.getState().activePollIntervalMs).toBe(500);
    expect(useRoasterStore.getState().roasters.map((r) => r.id)).toEqual(['a']);
  });

  it('prefers external access, then the Wi-Fi address', async () => {
    backend.activeRows = [
      row('a', { use_external_access: 1, external_access_url: 'far.example', external_port: 9000, wifi_address: '10.0.0.9' }),
    ];
    await autoConnect();
    expect(backend.connect).toHaveBeenLastCalledWith(expect.objectContaining({ ipAddress: 'far.example', port: 9000 }));
    useConnectionStore.setState({ status: 'disconnected' });
    backend.activeRows = [row('a', { use_external_access: 1, external_access_url: '', wifi_address: '10.0.0.9', wifi_port: 7 })];
    await autoConnect();
    expect(backend.connect).toHaveBeenLastCalledWith(expect.objectContaining({ ipAddress: '10.0.0.9', port: 7 }));
  });

  it('leaves the status alone without an active roaster', async () => {
    backend.activeRows = [];
    await autoConnect();
    expect(backend.connect).not.toHaveBeenCalled();
    expect(status()).toBe('disconnected');
  });

  it('ignores an invalid preset from the service and connects with the roaster’s own map', async () => {
    const ownMap = { protocol: 'modbus', sensors: {} };
    backend.activeRows = [row('a', { preset_id: 'p', register_map: JSON.stringify(ownMap) })];
    backend.preset.mockResolvedValue({ id: 'p', registerMap: { protocol: 'modbus', sensors: { bt: { enabled: true, address: -1, dataType: 'f32', scale: 1 } } } });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await autoConnect();
    expect(backend.connect).toHaveBeenCalledWith(expect.objectContaining({ registerMap: JSON.stringify(ownMap) }));
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it('connects with the roaster’s own map within a few seconds when the service never answers', async () => {
    const ownMap = { protocol: 'modbus', sensors: {} };
    backend.activeRows = [row('a', { preset_id: 'p', register_map: JSON.stringify(ownMap) })];
    backend.preset.mockReturnValue(new Promise(() => {}));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    stop = startAutoConnect();
    await vi.advanceTimersByTimeAsync(4000);
    expect(backend.connect).toHaveBeenCalledWith(expect.objectContaining({ registerMap: JSON.stringify(ownMap) }));
    expect(status()).toBe('connected');
    warn.mockRestore();
  });

  it('turns a failure into "error" with its text', async () => {
    backend.connect.mockRejectedValue('Serial error: Modbus TCP connect to 127.0.0.1:5020 failed: refused');
    await autoConnect();
    expect(useConnectionStore.getState()).toMatchObject({ status: 'error', errorMessage: expect.stringContaining('refused') });
  });
});

describe('a connect that times out', () => {
  it('ends "connecting" with an error and the retry goes on', async () => {
    pendingConnect();
    stop = startAutoConnect();
    await vi.advanceTimersByTimeAsync(15_000);
    expect(status()).toBe('error');
    expect(useConnectionStore.getState().errorMessage).toBe('serial_connect timed out after 15s');
    // The back end is still busy with the first connect: the retry is refused.
    backend.connect.mockRejectedValueOnce('Serial error: Connection already in progress');
    await vi.advanceTimersByTimeAsync(2000);
    expect(backend.connect).toHaveBeenCalledTimes(2);
    // The first connect's answer is still awaited, so "connecting" is still true.
    expect(status()).toBe('connecting');
  });

  it('after a late failure, with nothing else waiting, becomes "error" and retries again', async () => {
    const first = pendingConnect();
    stop = startAutoConnect();
    await vi.advanceTimersByTimeAsync(15_000);
    backend.connect.mockRejectedValueOnce('Serial error: Connection already in progress');
    await vi.advanceTimersByTimeAsync(2000);
    first.reject('Serial error: Modbus verification read failed');
    await vi.advanceTimersByTimeAsync(0);
    expect(status()).toBe('error');
    await vi.advanceTimersByTimeAsync(2000);
    expect(backend.connect).toHaveBeenCalledTimes(3);
    expect(status()).toBe('connected');
  });

  it('after a late success, disconnects that link and connects afresh', async () => {
    const first = pendingConnect();
    const run = autoConnect();
    await vi.advanceTimersByTimeAsync(15_000);
    await run;
    expect(status()).toBe('error');
    first.resolve({ success: true, deviceInfo: {} });
    await vi.advanceTimersByTimeAsync(0);
    expect(backend.disconnect).toHaveBeenCalledTimes(1);
    expect(backend.connect).toHaveBeenCalledTimes(2);
    expect(status()).toBe('connected');
  });

  it('when the refusal comes with nothing of ours waiting, ends in "error"', async () => {
    backend.connect.mockRejectedValueOnce('Serial error: Connection already in progress');
    await autoConnect();
    expect(status()).toBe('error');
  });
});

describe('watches', () => {
  it('retries every 2 s while not connected and stops once connected', async () => {
    backend.connect.mockRejectedValueOnce('refused').mockRejectedValueOnce('refused');
    stop = startAutoConnect();
    await vi.advanceTimersByTimeAsync(0);
    expect(status()).toBe('error');
    await vi.advanceTimersByTimeAsync(2000);
    expect(status()).toBe('error');
    await vi.advanceTimersByTimeAsync(2000);
    expect(status()).toBe('connected');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(backend.connect).toHaveBeenCalledTimes(3);
  });

  it('a lost-connection event shows "error" with its message and restarts the retry', async () => {
    stop = startAutoConnect();
    await vi.advanceTimersByTimeAsync(0);
    expect(status()).toBe('connected');
    backend.statusHandler!({ status: 'error', message: 'Modbus communication lost' });
    expect(useConnectionStore.getState()).toMatchObject({ status: 'error', errorMessage: 'Modbus communication lost', activePollIntervalMs: null });
    await vi.advanceTimersByTimeAsync(2000);
    expect(backend.connect).toHaveBeenCalledTimes(2);
    expect(status()).toBe('connected');
  });

  it('a reader that recovers on its own shows its poll interval again', async () => {
    stop = startAutoConnect();
    await vi.advanceTimersByTimeAsync(0);
    expect(useConnectionStore.getState().activePollIntervalMs).toBe(500);
    backend.statusHandler!({ status: 'error', message: 'Modbus communication lost' });
    expect(useConnectionStore.getState().activePollIntervalMs).toBeNull();
    // The controller answers again before the first retry: no new connect.
    backend.statusHandler!({ status: 'connected', message: 'Modbus communication recovered' });
    expect(useConnectionStore.getState()).toMatchObject({ status: 'connected', activePollIntervalMs: 500 });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(backend.connect).toHaveBeenCalledTimes(1);
  });

  it('reconnects when the active roaster changes or is edited, and lets go when none is active', async () => {
    stop = startAutoConnect();
    await vi.advanceTimersByTimeAsync(0);
    const listed = (id: string, extra: Partial<DbRow> = {}) => roasterFromRow(row(id, extra));

    backend.activeRows = [row('b')];
    useRoasterStore.getState().setRoasters([listed('a', { is_active: 0 }), listed('b')]);
    await vi.advanceTimersByTimeAsync(0);
    expect(useConnectionStore.getState().activeRoaster?.id).toBe('b');
    expect(status()).toBe('connected');

    backend.activeRows = [row('b', { ip_address: '127.0.0.2' })];
    useRoasterStore.getState().setRoasters([listed('b', { updated_at: '2026-12-05T00:00:00.000Z' })]);
    await vi.advanceTimersByTimeAsync(0);
    expect(backend.connect).toHaveBeenLastCalledWith(expect.objectContaining({ ipAddress: '127.0.0.2' }));

    backend.activeRows = [];
    useRoasterStore.getState().setRoasters([listed('b', { is_active: 0 })]);
    expect(useConnectionStore.getState()).toMatchObject({ status: 'disconnected', activeRoaster: null });
  });

  it('does not connect a roaster switched off while its preset was fetched', async () => {
    let answer!: (preset: unknown) => void;
    backend.activeRows = [row('a', { preset_id: 'p' })];
    backend.preset.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const run = autoConnect();
    await vi.advanceTimersByTimeAsync(0);
    backend.activeRows = [];
    answer(undefined);
    await run;
    expect(backend.connect).not.toHaveBeenCalled();
    expect(useConnectionStore.getState()).toMatchObject({ status: 'disconnected', activeRoaster: null });
  });

  it('lets go of a link that came up after its roaster was switched off', async () => {
    stop = startAutoConnect();
    const first = pendingConnect();
    await vi.advanceTimersByTimeAsync(0);
    expect(status()).toBe('connecting');
    backend.activeRows = [];
    useRoasterStore.getState().setRoasters([roasterFromRow(row('a', { is_active: 0 }))]);
    first.resolve({ success: true, deviceInfo: {} });
    await vi.advanceTimersByTimeAsync(0);
    expect(backend.disconnect).toHaveBeenCalledTimes(1);
    expect(useConnectionStore.getState()).toMatchObject({ status: 'disconnected', activeRoaster: null });
    await vi.advanceTimersByTimeAsync(6000);
    expect(backend.connect).toHaveBeenCalledTimes(1);
  });

  it('reconnectActiveRoaster drops a connected status and connects again', async () => {
    await autoConnect();
    reconnectActiveRoaster();
    await vi.advanceTimersByTimeAsync(0);
    expect(backend.connect).toHaveBeenCalledTimes(2);
    expect(status()).toBe('connected');
  });
});
