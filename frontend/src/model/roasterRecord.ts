// A roaster as the interface holds it, and its rows in the local roasters table.
import { parseRoasterCommandMaps, type CommandMap } from './commandMap';
import type { DbRow, SqlStatement, SqlValue } from '../bindings/database';
import { parseJsonValue } from '../bindings/json';

export type HeatSource = 'gas' | 'electric' | 'hot-air' | 'hybrid';
export type ConnectionType = 'serial' | 'ethernet' | 'managed';
export type RoasterProtocol = 's7' | 'modbus' | 'fidget' | 'websocket';

// A type alias, not an interface, so a record also passes where a plain
// key-value object is read.
export type RoasterRecord = {
  id: string;
  name: string;
  manufacturer: string;
  model: string;
  capacity: number;
  heatSource: string;
  connectionType: string;
  portName?: string;
  baudRate?: number;
  ipAddress?: string;
  defaultPort?: number;
  samplingInterval?: number;
  wifiAddress?: string;
  wifiPort?: number;
  wifiSamplingInterval?: number;
  useExternalAccess: boolean;
  externalAccessUrl?: string;
  externalPort?: number;
  externalSamplingInterval?: number;
  protocol: string;
  presetId?: string;
  registerMap?: Record<string, unknown>;
  switchCommandMap?: CommandMap;
  controlCommandMap?: CommandMap;
  commandMap?: CommandMap;
  isActive: boolean;
  createdAt: string;
  updatedAt: string;
  /** Set when a JSON column of the row could not be read; the other fields still load. */
  rowError?: string;
};

export type NewRoaster = Omit<RoasterRecord, 'id' | 'createdAt' | 'updatedAt' | 'rowError'>;

export const LOAD_ROASTERS_SQL = 'SELECT * FROM roasters ORDER BY created_at DESC';
export const ACTIVE_ROASTER_SQL = 'SELECT * FROM roasters WHERE is_active = 1 LIMIT 1';

export const CREATE_ROASTER_SQL = [
  'INSERT INTO roasters',
  '(id, name, manufacturer, model, capacity, heat_source, connection_type,',
  'port_name, baud_rate, ip_address, default_port, wifi_address, wifi_port,',
  'use_external_access, external_access_url,',
  'external_port, sampling_interval, wifi_sampling_interval, external_sampling_interval,',
  'protocol, register_map, switch_command_map, control_command_map,',
  'preset_id, is_active)',
  'VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,?23,?24,?25)',
].join('\n');

export const UPDATE_ROASTER_SQL = [
  'UPDATE roasters',
  'SET name=?2, manufacturer=?3, model=?4, capacity=?5,',
  'heat_source=?6, connection_type=?7, port_name=?8,',
  'baud_rate=?9, ip_address=?10, default_port=?11,',
  'wifi_address=?12, wifi_port=?13,',
  'use_external_access=?14, external_access_url=?15, external_port=?16,',
  'sampling_interval=?17, wifi_sampling_interval=?18, external_sampling_interval=?19,',
  'protocol=?20, register_map=?21, switch_command_map=?22,',
  'control_command_map=?23, preset_id=?24, is_active=?25, updated_at=?26',
  'WHERE id=?1',
].join('\n');

export const DELETE_ROASTER_SQL = 'DELETE FROM roasters WHERE id = ?1';
// Every active row but ?1: the table decides which rows are active, not a list that may be stale.
export const DEACTIVATE_OTHER_ROASTERS_SQL = 'UPDATE roasters SET is_active=0, updated_at=?2 WHERE is_active=1 AND id<>?1';
export const ACTIVATE_ROASTER_SQL = 'UPDATE roasters SET is_active=1, updated_at=?2 WHERE id=?1';

/** A stored date-time in the engine's own form ("YYYY-MM-DD HH:MM:SS") is UTC. */
export function storedTimeToIso(value: SqlValue | undefined): string {
  if (typeof value !== 'string' || value === '') return new Date().toISOString();
  return /^\d{4}-\d{2}-\d{2} /.test(value) && !value.includes('T') ? `${value.replace(' ', 'T')}Z` : value;
}

const text = (value: SqlValue | undefined) => (typeof value === 'string' ? value : undefined);
const number = (value: SqlValue | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : undefined);
const orNull = <T>(value: T | undefined): T | null => (value === undefined ? null : value);

/** One row as a record; an unreadable JSON column marks the record instead of failing the list. */
export function roasterFromRow(row: DbRow): RoasterRecord {
  const record: RoasterRecord = {
    id: String(row.id),
    name: text(row.name) ?? '',
    manufacturer: text(row.manufacturer) ?? '',
    model: text(row.model) ?? '',
    capacity: number(row.capacity) ?? 0,
    heatSource: text(row.heat_source) ?? 'gas',
    connectionType: text(row.connection_type) ?? 'serial',
    portName: text(row.port_name),
    baudRate: number(row.baud_rate),
    ipAddress: text(row.ip_address),
    defaultPort: number(row.default_port),
    samplingInterval: number(row.sampling_interval),
    wifiAddress: text(row.wifi_address),
    wifiPort: number(row.wifi_port),
    wifiSamplingInterval: number(row.wifi_sampling_interval),
    useExternalAccess: row.use_external_access === 1,
    externalAccessUrl: text(row.external_access_url),
    externalPort: number(row.external_port),
    externalSamplingInterval: number(row.external_sampling_interval),
    protocol: text(row.protocol) ?? 'modbus',
    presetId: text(row.preset_id),
    isActive: row.is_active === 1,
    createdAt: storedTimeToIso(row.created_at),
    updatedAt: storedTimeToIso(row.updated_at),
  };
  const problems: string[] = [];
  try {
    if (row.register_map !== null && row.register_map !== undefined) {
      const map = parseJsonValue<unknown>(row.register_map);
      if (typeof map === 'object' && map !== null && !Array.isArray(map)) record.registerMap = map as Record<string, unknown>;
    }
  } catch (error) {
    problems.push(`register_map: ${error instanceof Error ? error.message : String(error)}`);
  }
  try {
    Object.assign(record, parseRoasterCommandMaps(row));
  } catch (error) {
    problems.push(`command maps: ${error instanceof Error ? error.message : String(error)}`);
  }
  if (problems.length > 0) record.rowError = problems.join('; ');
  return record;
}

const mapText = (map: unknown) => (map === undefined || map === null ? null : JSON.stringify(map));

/** Parameters ?1 … ?25 of the create statement, in column order. */
export function roasterParams(record: NewRoaster & { id: string }): SqlValue[] {
  return [
    record.id,
    record.name,
    record.manufacturer,
    record.model,
    record.capacity,
    record.heatSource,
    record.connectionType,
    orNull(record.portName),
    orNull(record.baudRate),
    orNull(record.ipAddress),
    orNull(record.defaultPort),
    orNull(record.wifiAddress),
    orNull(record.wifiPort),
    record.useExternalAccess ? 1 : 0,
    orNull(record.externalAccessUrl),
    orNull(record.externalPort),
    orNull(record.samplingInterval),
    orNull(record.wifiSamplingInterval),
    orNull(record.externalSamplingInterval),
    record.protocol,
    mapText(record.registerMap),
    mapText(record.switchCommandMap),
    mapText(record.controlCommandMap),
    orNull(record.presetId),
    record.isActive ? 1 : 0,
  ];
}

export function createRoasterStatement(record: NewRoaster & { id: string }): SqlStatement {
  return { sql: CREATE_ROASTER_SQL, params: roasterParams(record) };
}

export function updateRoasterStatement(record: RoasterRecord): SqlStatement {
  return { sql: UPDATE_ROASTER_SQL, params: [...roasterParams(record), record.updatedAt] };
}
