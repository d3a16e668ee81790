// The gauge column's sensors: from the active roaster's register map, or the
// built-in ones when it has none, named in the operator's language.

import type { TFunction } from 'i18next';

export interface GaugeSensor {
  name: string;
  unit: string;
  enabled: boolean;
  /** Absent: each gauge uses its own default. */
  decimalPlaces?: number;
  /** Added by the reader to the raw value; taken off again before a write. */
  offset: number;
}

const BUILT_IN_SENSORS: Array<[key: string, nameKey: string, unit: string, decimalPlaces: number]> = [
  ['air', 'roasting:gaugePanel.sensors.et', '°C', 1],
  ['bean', 'roasting:gaugePanel.sensors.bt', '°C', 1],
  ['burner', 'roasting:gaugePanel.sensors.burner', '%', 0],
  ['drum', 'roasting:gaugePanel.sensors.drum', 'Hz', 0],
  ['damper', 'roasting:gaugePanel.sensors.damper', '%', 0],
  ['damper_per', 'roasting:gauges.damperPer', '%', 0],
];

/** The sensors shown when the roaster's register map has none, all enabled. */
export function defaultSensors(t: TFunction): Record<string, GaugeSensor> {
  return Object.fromEntries(
    BUILT_IN_SENSORS.map(([key, nameKey, unit, decimalPlaces]) => [key, { name: t(nameKey), unit, enabled: true, decimalPlaces, offset: 0 }]),
  );
}

function parse(value: unknown): unknown {
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    return null;
  }
}

/** The register map's sensors by key, or null when the roaster has none. */
export function registerMapSensors(roaster: { registerMap?: unknown } | null | undefined): Record<string, GaugeSensor> | null {
  const map = parse(roaster?.registerMap) as { sensors?: Record<string, Record<string, unknown>> } | null;
  const sensors = map?.sensors;
  if (!sensors || typeof sensors !== 'object' || Object.keys(sensors).length === 0) return null;
  const out: Record<string, GaugeSensor> = {};
  for (const [key, s] of Object.entries(sensors)) {
    if (!s || typeof s !== 'object') continue;
    out[key] = {
      name: typeof s.name === 'string' ? s.name : key,
      unit: typeof s.unit === 'string' ? s.unit : '',
      enabled: s.enabled !== false,
      decimalPlaces: typeof s.decimalPlaces === 'number' ? s.decimalPlaces : undefined,
      offset: typeof s.offset === 'number' && Number.isFinite(s.offset) ? s.offset : 0,
    };
  }
  return out;
}

// The register-map key a card reads, with the second key the live readers
// also accept for the same channel ("bt" for "bean" and so on).
export const SENSOR_ALIASES: Record<string, string> = {
  air: 'et',
  bean: 'bt',
  burner: 'power',
  drum: 'drumSpeed',
  damper: 'pressure',
  damper_per: 'airflow',
};

/** The key under which the map holds a card's sensor: its own, else the alias; null when neither. */
export function sensorKeyIn(sensors: Record<string, GaugeSensor>, key: string): string | null {
  if (sensors[key]) return key;
  const alias = SENSOR_ALIASES[key];
  return alias && sensors[alias] ? alias : null;
}
