// What the trigger dialog offers: conditions, events and actions of the profile's roaster.

import { visibleCommands, type CommandMap } from '../model/commandMap';
import type { AutoDetectSwitches } from '../model/eventDetection';

export interface TriggerOption {
  value: string;
  labelKey: string;
  fallback?: string;
  unit?: string;
  min?: number;
  max?: number;
  step?: number;
  kind?: 'control' | 'switch' | 'notification';
}

export interface TriggerOptions {
  conditions: TriggerOption[];
  events: TriggerOption[];
  actions: TriggerOption[];
}

export interface OptionRoaster {
  controlCommandMap?: CommandMap;
  switchCommandMap?: CommandMap;
  registerMap?: unknown;
}

const EVENT_OPTIONS: Array<[string, string, keyof AutoDetectSwitches]> = [
  ['charge', 'condition.charge', 'charge'],
  ['tp', 'condition.tp', 'tp'],
  ['dry_end', 'condition.dryEnd', 'yellow'],
  ['fc_start', 'condition.fcStart', 'fc'],
  ['sc_start', 'condition.scStart', 'sc'],
  ['drop', 'condition.drop', 'drop'],
];

function sensors(registerMap: unknown): Array<[string, Record<string, unknown>]> {
  if (!registerMap || typeof registerMap !== 'object') return [];
  const list = (registerMap as { sensors?: unknown }).sensors;
  if (!list || typeof list !== 'object') return [];
  return Object.entries(list as Record<string, unknown>).filter((entry): entry is [string, Record<string, unknown>] => typeof entry[1] === 'object' && entry[1] !== null);
}

export function triggerOptions(roaster: OptionRoaster | undefined, autoDetect: AutoDetectSwitches): TriggerOptions {
  const events: TriggerOption[] = EVENT_OPTIONS.filter(([, , switchKey]) => autoDetect[switchKey]).map(([value, labelKey]) => ({ value, labelKey }));
  const conditions: TriggerOption[] = [
    { value: 'time', labelKey: 'condition.time' },
    { value: 'bt_ror', labelKey: 'condition.btRor', unit: '°C/min' },
    ...sensors(roaster?.registerMap)
      .filter(([, sensor]) => sensor.enabled === true && sensor.triggerEnabled === true)
      .map(([key, sensor]) => ({ value: key, labelKey: `condition.${key}`, fallback: typeof sensor.name === 'string' ? sensor.name : undefined, unit: typeof sensor.unit === 'string' ? sensor.unit : undefined })),
  ];
  if (events.length > 0) conditions.push({ value: 'profile_event', labelKey: 'condition.profileEvent' });
  if (!roaster) return { conditions, events, actions: [] };
  const offered = (map: CommandMap | undefined) => visibleCommands(map).filter((command) => command.visible === true && command.triggerEnabled === true);
  const actions: TriggerOption[] = [
    ...offered(roaster.controlCommandMap).map((command) => ({
      value: command.id,
      labelKey: `action.${command.id}`,
      fallback: command.labelKey,
      kind: command.category === 'button' ? ('switch' as const) : ('control' as const),
      unit: command.category === 'button' ? undefined : command.unit,
      min: command.min,
      max: command.max,
      step: command.step,
    })),
    ...offered(roaster.switchCommandMap).map((command) => ({ value: command.id, labelKey: `action.${command.id}`, fallback: command.labelKey, kind: 'switch' as const })),
    { value: 'notification', labelKey: 'action.notification', kind: 'notification' },
  ];
  return { conditions, events, actions };
}
