// Reading the hosted service's roaster_presets rows: the channel list becomes
// a register map, the command maps are normalised.
import { normalizeCommandMap } from '../model/commandMap';
import type { RoasterPreset } from '../model/roasterPreset';

export interface PresetChannel {
  code?: string | null;
  name?: string;
  enabled?: boolean;
  unit?: string;
  correction?: number;
  start?: number;
  data_type?: string;
  decimal_places?: number | null;
  triggerEnabled?: boolean;
  db?: number;
  function_code?: number | null;
  unit_id?: number | null;
  byte_order?: string | null;
}

// Channel names of older presets that carry no code.
const KEY_OF_NAME: Record<string, string> = {
  BT: 'bt',
  ET: 'et',
  'Inlet 온도': 'inlet',
  버너: 'power',
  내부압력: 'pressure',
  '드럼 스피드': 'drumSpeed',
  댐퍼: 'airflow',
  '배기 온도 세팅': 'exhaustSetpoint',
  '버너 세팅': 'burnerSetpoint',
  '내부 압력 세팅': 'pressureSetpoint',
  '드럼 스피드 세팅': 'drumSpeedSetpoint',
};

const UNIT_TEXT: Record<string, string> = { oC: '°C', oF: '°F' };

export function channelsToRegisterMap(channels: unknown, protocol: string): Record<string, unknown> | undefined {
  if (!Array.isArray(channels) || channels.length === 0) return undefined;
  const s7 = protocol === 's7';
  const sensors: Record<string, Record<string, unknown>> = {};
  let customCount = 1;
  const functionCodes: number[] = [];
  for (const channel of channels as PresetChannel[]) {
    const sensor: Record<string, unknown> = {
      enabled: channel.enabled,
      name: channel.name,
      unit: channel.unit === undefined ? undefined : (UNIT_TEXT[channel.unit] ?? channel.unit),
      address: channel.start,
      dataType: channel.data_type === 'float' ? 'f32' : 'i16',
      scale: 1,
      offset: channel.correction,
      decimalPlaces: channel.decimal_places,
      triggerEnabled: channel.triggerEnabled,
    };
    if (s7) {
      sensor.dbNumber = channel.db;
    } else {
      if (channel.function_code !== undefined && channel.function_code !== null) sensor.functionCode = channel.function_code;
      if (channel.unit_id !== undefined && channel.unit_id !== null) sensor.unitId = channel.unit_id;
      if (channel.byte_order !== undefined && channel.byte_order !== null) sensor.byteOrder = channel.byte_order;
      if (channel.enabled) {
        if (typeof sensor.functionCode === 'number') functionCodes.push(sensor.functionCode);
        else console.warn(`[preset-sync] Modbus sensor "${channel.name ?? ''}" missing function_code — configure in admin`);
      }
    }
    let key = channel.code || KEY_OF_NAME[channel.name ?? ''];
    if (!key || key in sensors) key = `custom${customCount++}`;
    sensors[key] = sensor;
  }
  if (s7) return { protocol: 's7', sensors };
  const map: Record<string, unknown> = { protocol: 'modbus', sensors };
  const common = mostFrequent(functionCodes);
  if (common !== undefined) map.functionCode = common;
  return map;
}

// On a tie the code met first wins.
function mostFrequent(values: number[]): number | undefined {
  const counts = new Map<number, number>();
  for (const value of values) counts.set(value, (counts.get(value) ?? 0) + 1);
  let best: number | undefined;
  for (const [value, count] of counts) if (best === undefined || count > counts.get(best)!) best = value;
  return best;
}

const HEAT_SOURCES: Record<string, string> = { gas: 'gas', electric: 'electric', hybrid: 'hybrid', hotAir: 'hot-air' };

const optionalText = (value: unknown) => (typeof value === 'string' ? value : undefined);
const optionalNumber = (value: unknown) => (typeof value === 'number' ? value : undefined);

/** One hosted roaster_presets row as a preset. */
export function fromAdminRow(row: Record<string, unknown>): RoasterPreset {
  const protocol = optionalText(row.controller_type) ?? 'modbus';
  const now = new Date().toISOString();
  return {
    id: String(row.id),
    name: optionalText(row.name) ?? '',
    manufacturer: optionalText(row.manufacturer) ?? '',
    model: optionalText(row.model) ?? '',
    capacity: optionalNumber(row.capacity) ?? 0,
    heatSource: HEAT_SOURCES[String(row.heat_source)] ?? 'gas',
    connectionType: optionalText(row.connection_type) ?? 'serial',
    portName: optionalText(row.serial_port),
    baudRate: optionalNumber(row.baud_rate),
    ipAddress: optionalText(row.ip_address),
    protocol,
    registerMap: channelsToRegisterMap(row.channels, protocol),
    source: row.source === 'user' ? 'user' : 'built-in',
    createdAt: optionalText(row.created_at) ?? now,
    updatedAt: optionalText(row.updated_at) ?? now,
    defaultPort: optionalNumber(row.port),
    samplingInterval: optionalNumber(row.sampling_interval),
    switchCommandMap: normalizeCommandMap(row.switch_command_map),
    controlCommandMap: normalizeCommandMap(row.control_command_map),
  };
}
