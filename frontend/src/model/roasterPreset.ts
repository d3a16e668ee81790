// Roaster presets: the built-in ones read from the hosted service and the
// operator's own kept in the local roaster_presets table.
import type { CommandMap } from './commandMap';
import type { DbRow } from '../bindings/database';
import { parseJsonValue } from '../bindings/json';
import { storedTimeToIso } from './roasterRecord';

export interface RoasterPreset {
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
  protocol: string;
  registerMap?: Record<string, unknown>;
  source: 'built-in' | 'user';
  createdAt: string;
  updatedAt: string;
  defaultPort?: number;
  samplingInterval?: number;
  switchCommandMap?: CommandMap;
  controlCommandMap?: CommandMap;
}

export const USER_PRESETS_SQL = "SELECT * FROM roaster_presets WHERE source = 'user' ORDER BY name ASC";

export function userPresetFromRow(row: DbRow): RoasterPreset {
  const map = row.register_map === null || row.register_map === undefined ? undefined : parseJsonValue<unknown>(row.register_map);
  return {
    id: String(row.id),
    name: typeof row.name === 'string' ? row.name : '',
    manufacturer: typeof row.manufacturer === 'string' ? row.manufacturer : '',
    model: typeof row.model === 'string' ? row.model : '',
    capacity: typeof row.capacity === 'number' ? row.capacity : 0,
    heatSource: typeof row.heat_source === 'string' ? row.heat_source : 'gas',
    connectionType: typeof row.connection_type === 'string' ? row.connection_type : 'serial',
    portName: typeof row.port_name === 'string' ? row.port_name : undefined,
    baudRate: typeof row.baud_rate === 'number' ? row.baud_rate : undefined,
    ipAddress: typeof row.ip_address === 'string' ? row.ip_address : undefined,
    protocol: typeof row.protocol === 'string' ? row.protocol : 'modbus',
    registerMap: typeof map === 'object' && map !== null && !Array.isArray(map) ? (map as Record<string, unknown>) : undefined,
    source: 'user',
    createdAt: storedTimeToIso(row.created_at),
    updatedAt: storedTimeToIso(row.updated_at),
  };
}
