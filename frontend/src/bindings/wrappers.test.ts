import { beforeEach, describe, expect, it, vi } from 'vitest';

const bridge = vi.hoisted(() => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock('../bridge', () => bridge);

import { dbExecute, dbExecuteBatch, dbQuery } from './database';
import * as device from './device';
import { onRoastingData, onRoastingStatus } from './events';
import { exportAlog, importArtisan } from './importExport';
import * as replay from './replay';
import { sessionDelete, sessionStart, sessionStop } from './session';
import { openFileDialog, setAppMenu, toFilePath, ARTISAN_LOG_FILTER } from './shell';

beforeEach(() => {
  bridge.invoke.mockReset().mockResolvedValue(null);
  bridge.listen.mockReset();
});

describe('command wrappers', () => {
  const scan = { protocol: 'modbus', startAddress: 0, endAddress: 10 };
  it.each([
    ['dbQuery', () => dbQuery('SELECT ?1', [1]), 'db_query', { request: { sql: 'SELECT ?1', params: [1] } }],
    ['dbQuery without params', () => dbQuery('SELECT 1'), 'db_query', { request: { sql: 'SELECT 1', params: [] } }],
    ['dbExecute', () => dbExecute('DELETE FROM beans'), 'db_execute', { request: { sql: 'DELETE FROM beans', params: [] } }],
    [
      'dbExecuteBatch',
      () => dbExecuteBatch([{ sql: 'A', params: [] }]),
      'db_execute_batch',
      { statements: [{ sql: 'A', params: [] }] },
    ],
    ['serialListPorts', () => device.serialListPorts(), 'serial_list_ports', undefined],
    ['serialDisconnect', () => device.serialDisconnect(), 'serial_disconnect', undefined],
    [
      'serialProbe',
      () => device.serialProbe({ ip: '10.0.0.2', protocol: 's7', port: 102 }),
      'serial_probe',
      { request: { ip: '10.0.0.2', protocol: 's7', port: 102 } },
    ],
    [
      'serialWriteDbBool',
      () => device.serialWriteDbBool({ dbNumber: 2, byteOffset: 4, bitOffset: 1, value: true }),
      'serial_write_db_bool',
      { request: { dbNumber: 2, byteOffset: 4, bitOffset: 1, value: true } },
    ],
    [
      'serialWriteRegister',
      () => device.serialWriteRegister({ address: 40, value: 75, unitId: 1 }),
      'serial_write_register',
      { request: { address: 40, value: 75, unitId: 1 } },
    ],
    ['startRegisterScan', () => device.startRegisterScan(scan), 'start_register_scan', { request: scan }],
    ['stopRegisterScan', () => device.stopRegisterScan(), 'stop_register_scan', undefined],
    ['replayStart', () => replay.replayStart({ path: '/r.alog', speed: 4 }), 'replay_start', { request: { path: '/r.alog', speed: 4 } }],
    ['replayStop', () => replay.replayStop(), 'replay_stop', undefined],
    ['replaySetSpeed', () => replay.replaySetSpeed(2), 'replay_set_speed', { speed: 2 }],
    ['replayPause', () => replay.replayPause(true), 'replay_pause', { paused: true }],
    ['replaySeek', () => replay.replaySeek(90.5), 'replay_seek', { timestamp: 90.5 }],
    ['sessionDelete', () => sessionDelete('s-1'), 'session_delete', { sessionId: 's-1' }],
    ['sessionStop', () => sessionStop({ sessionId: 's-1', rating: 4 }), 'session_stop', { request: { sessionId: 's-1', rating: 4 } }],
    [
      'sessionStart',
      () => sessionStart({ beanId: '', roasterId: '', chargeTemp: 200, chargeWeight: 1000, roasterName: 'R' }),
      'session_start',
      { request: { beanId: '', roasterId: '', chargeTemp: 200, chargeWeight: 1000, roasterName: 'R' } },
    ],
    ['importArtisan', () => importArtisan('/a.alog'), 'import_artisan', { request: { path: '/a.alog' } }],
    [
      'exportAlog indents the payload by two spaces',
      () => exportAlog({ a: [1] }, '/o.alog'),
      'export_alog',
      { request: { payload: '{\n  "a": [\n    1\n  ]\n}', path: '/o.alog' } },
    ],
  ])('%s', async (_name, call, command, args) => {
    await call();
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    expect(bridge.invoke.mock.calls[0]).toEqual(args === undefined ? [command] : [command, args]);
  });

  it('passes a rejection to the caller unchanged', async () => {
    bridge.invoke.mockRejectedValueOnce('Database error: Prepare failed: near "SELEC"');
    await expect(dbQuery('SELEC 1')).rejects.toBe('Database error: Prepare failed: near "SELEC"');
  });
});

describe('register map field', () => {
  it('sends the compact JSON text, or no key without a map', () => {
    expect(device.registerMapField({ protocol: 'modbus', sensors: {} })).toEqual({
      registerMap: '{"protocol":"modbus","sensors":{}}',
    });
    expect('registerMap' in device.registerMapField(null)).toBe(false);
    expect('registerMap' in device.registerMapField(undefined)).toBe(false);
  });
});

describe('event wrappers', () => {
  it('hand the handler the payload alone and return the unsubscribe promise', async () => {
    const unlisten = vi.fn();
    bridge.listen.mockImplementation(async (_name: string, handler: (envelope: unknown) => void) => {
      handler({ event: 'roasting:data', id: 3, payload: { bt: 180 } });
      return unlisten;
    });
    const seen: unknown[] = [];
    await expect(onRoastingData((payload) => seen.push(payload))).resolves.toBe(unlisten);
    expect(bridge.listen.mock.calls[0][0]).toBe('roasting:data');
    expect(seen).toEqual([{ bt: 180 }]);
    await onRoastingStatus(() => {});
    expect(bridge.listen.mock.calls[1][0]).toBe('roasting:status');
  });
});

describe('file-open dialog', () => {
  it.each([
    ['/home/op/roast.alog', '/home/op/roast.alog'],
    ['file:///home/op/My%20Roasts/r%C3%B6st.alog', '/home/op/My Roasts/röst.alog'],
    ['C:\\Roasts\\a%20b.alog', 'C:\\Roasts\\a%20b.alog'],
  ])('%s is sent as %s', (chosen, sent) => {
    expect(toFilePath(chosen)).toBe(sent);
  });

  it('asks for Artisan logs and answers null when cancelled', async () => {
    bridge.invoke.mockResolvedValueOnce('file:///tmp/x%201.alog').mockResolvedValueOnce(null);
    await expect(openFileDialog([ARTISAN_LOG_FILTER])).resolves.toBe('/tmp/x 1.alog');
    expect(bridge.invoke.mock.calls[0]).toEqual([
      'plugin:dialog|open',
      { options: { filters: [{ name: 'Artisan Log', extensions: ['alog', 'json'] }], multiple: false, directory: false } },
    ]);
    await expect(openFileDialog([ARTISAN_LOG_FILTER])).resolves.toBeNull();
  });
});

describe('application menu', () => {
  it('installs the built menu by its resource id', async () => {
    bridge.invoke.mockResolvedValueOnce(7).mockResolvedValueOnce(null);
    await setAppMenu('main', [{ item: 'Separator' }]);
    expect(bridge.invoke.mock.calls).toEqual([
      ['plugin:menu|new', { kind: 'Menu', options: { id: 'main', items: [{ item: 'Separator' }] } }],
      ['plugin:menu|set_as_app_menu', { rid: 7 }],
    ]);
  });
});
