// What a connect takes from the roaster's preset. A preset from the service is
// outside input: it is checked before its maps replace the roaster's own, and
// a preset that lacks a map leaves the roaster's working one in place.
import type { CommandMap } from '../model/commandMap';
import type { RoasterPreset } from '../model/roasterPreset';
import type { RoasterRecord } from '../model/roasterRecord';

const MAP_KEYS: Record<string, Set<string>> = {
  modbus: new Set(['protocol', 'functionCode', 'startAddress', 'registerCount', 'unitId', 'sensors']),
  s7: new Set(['protocol', 'dbNumber', 'startByte', 'readSize', 'sensors']),
};
const SENSOR_KEYS = new Set([
  'enabled', 'name', 'unit', 'address', 'dataType', 'scale', 'offset', 'decimalPlaces',
  'dbNumber', 'functionCode', 'unitId', 'byteOrder', 'triggerEnabled',
]);
// Integer fields and their ranges, in the map, its sensors and the commands.
const U8 = 255;
const U16 = 65535;
const INTEGER_RANGES: Record<string, [number, number]> = {
  functionCode: [0, U8],
  unitId: [0, U8],
  startAddress: [0, U16],
  registerCount: [0, U16],
  dbNumber: [0, U16],
  startByte: [0, U16],
  readSize: [0, U16],
  address: [0, U16],
  decimalPlaces: [0, U8],
  byteOffset: [0, U16],
  bitOffset: [-1, 7],
};
const COMMAND_NUMBERS = ['value', 'min', 'max', 'step', 'scale', 'writeOffset', 'displayOrder'];

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function checkInteger(where: string, key: string, value: unknown, problems: string[]) {
  const range = INTEGER_RANGES[key];
  if (!range || value === undefined || value === null) return;
  if (typeof value !== 'number' || !Number.isInteger(value) || value < range[0] || value > range[1]) {
    problems.push(`${where}.${key} out of range: ${String(value)}`);
  }
}

function checkRegisterMap(map: Record<string, unknown>, problems: string[]) {
  const known = MAP_KEYS[String(map.protocol)];
  if (!known) {
    problems.push(`registerMap.protocol unknown: ${String(map.protocol)}`);
    return;
  }
  for (const [key, value] of Object.entries(map)) {
    if (!known.has(key)) problems.push(`registerMap.${key} unknown`);
    else checkInteger('registerMap', key, value, problems);
  }
  if (!isObject(map.sensors)) {
    problems.push('registerMap.sensors missing');
    return;
  }
  for (const [name, sensor] of Object.entries(map.sensors)) {
    const where = `sensors.${name}`;
    if (!isObject(sensor)) {
      problems.push(`${where} is not an object`);
      continue;
    }
    for (const [key, value] of Object.entries(sensor)) {
      if (!SENSOR_KEYS.has(key)) problems.push(`${where}.${key} unknown`);
      else checkInteger(where, key, value, problems);
    }
    if (typeof sensor.enabled !== 'boolean') problems.push(`${where}.enabled missing`);
    if (sensor.address === undefined) problems.push(`${where}.address missing`);
    if (typeof sensor.dataType !== 'string') problems.push(`${where}.dataType missing`);
    if (typeof sensor.scale !== 'number' || !Number.isFinite(sensor.scale)) problems.push(`${where}.scale not a finite number`);
    if (sensor.offset !== undefined && (typeof sensor.offset !== 'number' || !Number.isFinite(sensor.offset))) {
      problems.push(`${where}.offset not a finite number`);
    }
  }
}

function checkCommandMap(label: string, map: CommandMap, problems: string[]) {
  map.commands.forEach((command, index) => {
    const where = `${label}.commands[${index}]`;
    for (const key of Object.keys(INTEGER_RANGES)) checkInteger(where, key, command[key], problems);
    for (const key of COMMAND_NUMBERS) {
      const value = command[key];
      if (value !== undefined && (typeof value !== 'number' || !Number.isFinite(value))) {
        problems.push(`${where}.${key} not a finite number`);
      }
    }
  });
}

/** What is wrong with a preset's maps; empty when it may be used. */
export function presetProblems(preset: RoasterPreset): string[] {
  const problems: string[] = [];
  if (preset.registerMap !== undefined) {
    if (isObject(preset.registerMap)) checkRegisterMap(preset.registerMap, problems);
    else problems.push('registerMap is not an object');
  }
  if (preset.switchCommandMap) checkCommandMap('switchCommandMap', preset.switchCommandMap, problems);
  if (preset.controlCommandMap) checkCommandMap('controlCommandMap', preset.controlCommandMap, problems);
  if (preset.samplingInterval !== undefined && !(Number.isFinite(preset.samplingInterval) && preset.samplingInterval >= 50)) {
    problems.push(`samplingInterval invalid: ${preset.samplingInterval}`);
  }
  if (preset.defaultPort !== undefined && !(Number.isInteger(preset.defaultPort) && preset.defaultPort >= 1 && preset.defaultPort <= U16)) {
    problems.push(`port invalid: ${preset.defaultPort}`);
  }
  return problems;
}

/** The roaster as a connect uses it: the preset's maps where it has them, the roaster's own values first for ports and intervals. */
export function mergePreset(roaster: RoasterRecord, preset: RoasterPreset): RoasterRecord {
  return {
    ...roaster,
    registerMap: preset.registerMap ?? roaster.registerMap,
    switchCommandMap: preset.switchCommandMap ?? roaster.switchCommandMap,
    controlCommandMap: preset.controlCommandMap ?? roaster.controlCommandMap,
    samplingInterval: roaster.samplingInterval ?? preset.samplingInterval,
    wifiSamplingInterval: roaster.wifiSamplingInterval ?? preset.samplingInterval,
    externalSamplingInterval: roaster.externalSamplingInterval ?? 1000,
    defaultPort: roaster.defaultPort ?? preset.defaultPort,
  };
}

type PresetMaps = Pick<RoasterRecord, 'registerMap' | 'switchCommandMap' | 'controlCommandMap'>;

/** What a chosen preset sets: its description, and its maps where it has them, the current working ones where it has none. */
export function presetFieldsOver<T extends PresetMaps>(preset: RoasterPreset, current: T) {
  return {
    manufacturer: preset.manufacturer,
    model: preset.model,
    capacity: preset.capacity,
    heatSource: preset.heatSource,
    connectionType: preset.connectionType,
    protocol: preset.protocol,
    registerMap: preset.registerMap ?? current.registerMap,
    switchCommandMap: preset.switchCommandMap ?? current.switchCommandMap,
    controlCommandMap: preset.controlCommandMap ?? current.controlCommandMap,
  };
}

/** The roaster after "Reload preset": the preset's fields as chosen, its interval and port. */
export function reloadedFromPreset(roaster: RoasterRecord, preset: RoasterPreset): RoasterRecord {
  return {
    ...roaster,
    ...presetFieldsOver(preset, roaster),
    samplingInterval: preset.samplingInterval ?? roaster.samplingInterval,
    defaultPort: preset.defaultPort ?? roaster.defaultPort,
  };
}
