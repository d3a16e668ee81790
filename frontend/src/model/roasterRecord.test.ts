import { describe, expect, it } from 'vitest';
import type { DbRow } from '../bindings/database';
import { activationOf } from '../roasters/roasterActivation';
import { isValidHost, normalizeHost } from '../roasters/hostRules';
import { createRoasterStatement, roasterFromRow, type RoasterRecord } from './roasterRecord';

const row: DbRow = {
  id: 'r1',
  name: 'Shop roaster',
  manufacturer: 'Brimvale',
  model: 'Sim',
  capacity: 1.5,
  heat_source: 'gas',
  connection_type: 'ethernet',
  port_name: null,
  baud_rate: 19200,
  ip_address: '10.0.0.5',
  default_port: 5020,
  wifi_address: null,
  wifi_port: null,
  use_external_access: 0,
  external_access_url: null,
  external_port: null,
  sampling_interval: 500,
  wifi_sampling_interval: null,
  external_sampling_interval: null,
  protocol: 'modbus',
  register_map: '{"protocol":"modbus","sensors":{}}',
  switch_command_map: '{"protocol":"modbus","commands":[{"id":"machine_on","category":"button"}]}',
  control_command_map: null,
  command_map: null,
  preset_id: 'p1',
  is_active: 1,
  created_at: '2026-12-01 08:00:00',
  updated_at: '2026-12-02T09:00:00.000Z',
};

describe('roaster rows', () => {
  it('reads a row: flags, absent columns, JSON maps and stored times', () => {
    const record = roasterFromRow(row);
    expect(record).toMatchObject({
      id: 'r1',
      isActive: true,
      useExternalAccess: false,
      wifiAddress: undefined,
      defaultPort: 5020,
      registerMap: { protocol: 'modbus', sensors: {} },
      createdAt: '2026-12-01T08:00:00Z',
      updatedAt: '2026-12-02T09:00:00.000Z',
    });
    expect(record.switchCommandMap?.commands[0]).toMatchObject({ id: 'machine_on', displayOrder: 0, visible: true });
    expect(record.rowError).toBeUndefined();
  });

  it('marks a row whose JSON cell is unreadable and keeps its other fields', () => {
    const record = roasterFromRow({ ...row, register_map: '{"protocol":', control_command_map: 'nope' });
    expect(record.name).toBe('Shop roaster');
    expect(record.registerMap).toBeUndefined();
    expect(record.rowError).toMatch(/register_map/);
    expect(record.rowError).toMatch(/command maps/);
  });

  it('writes the 25 create parameters in column order with 1/0 flags and map texts', () => {
    const record = roasterFromRow(row);
    const { params } = createRoasterStatement(record);
    expect(params).toHaveLength(25);
    expect(params.slice(0, 3)).toEqual(['r1', 'Shop roaster', 'Brimvale']);
    expect(params[11]).toBeNull(); // wifi_address
    expect(params[13]).toBe(0); // use_external_access
    expect(JSON.parse(params[20] as string)).toEqual({ protocol: 'modbus', sensors: {} });
    expect(params[22]).toBeNull(); // control_command_map
    expect(params[24]).toBe(1); // is_active
  });
});

describe('host rules', () => {
  it.each([
    [' https://10.0.0.5/ ', '10.0.0.5'],
    ['http://roaster-01.local//', 'roaster-01.local'],
    ['192.168.1.100', '192.168.1.100'],
  ])('normalises %j to %j', (typed, host) => expect(normalizeHost(typed)).toBe(host));

  it.each([
    ['', true],
    ['10.0.0.5', true],
    ['255.255.255.255', true],
    ['300.1.1.1', false],
    ['roaster-01.local', true],
    ['-roaster.local', false],
    ['roaster-.local', false],
    ['roaster..local', false],
    ['roaster local', false],
    ['10.0.0', true], // a dotted name of digits is a host name, not an address
  ])('%j valid: %s', (host, valid) => expect(isValidHost(host)).toBe(valid));
});

describe('activation', () => {
  const roaster = (id: string, isActive: boolean): RoasterRecord => ({ ...roasterFromRow(row), id, isActive });

  it('deactivates every other roaster and activates the chosen one in one batch with one time', () => {
    const list = [roaster('a', true), roaster('b', false), roaster('c', false)];
    const { statements, roasters, changed } = activationOf(list, list[1], 'T');
    // Every other active row, also one a stale list still shows inactive.
    expect(statements).toEqual([
      { sql: 'UPDATE roasters SET is_active=0, updated_at=?2 WHERE is_active=1 AND id<>?1', params: ['b', 'T'] },
      { sql: 'UPDATE roasters SET is_active=1, updated_at=?2 WHERE id=?1', params: ['b', 'T'] },
    ]);
    expect(roasters.map((r) => [r.id, r.isActive, r.updatedAt])).toEqual([
      ['a', false, 'T'],
      ['b', true, 'T'],
      ['c', false, row.updated_at],
    ]);
    expect(changed.map((r) => r.id)).toEqual(['a', 'b']);
  });

  it('with no active roaster in the list still clears any active row first', () => {
    const list = [roaster('a', false), roaster('b', false)];
    expect(activationOf(list, list[0], 'T').statements.map((s) => s.params)).toEqual([
      ['a', 'T'],
      ['a', 'T'],
    ]);
  });
});
