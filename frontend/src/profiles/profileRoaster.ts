// The roaster a profile is written for, with the command maps of its preset:
// the setpoint categories and the trigger options come from there.

import type { CommandMap } from '../model/commandMap';
import type { RoasterPreset } from '../model/roasterPreset';
import { roasterOfProfile, type LocalRoaster } from './useLocalRoasters';

export type FetchPreset = (id: string) => Promise<RoasterPreset | undefined>;

/** Why the setpoints tab has categories or not. */
export type PresetControls = { kind: 'noRoaster' } | { kind: 'noPreset' } | { kind: 'preset'; map: CommandMap | undefined };

/** The control map of the preset of the profile's roaster; a preset that cannot be fetched has no map. */
export async function presetControls(roaster: LocalRoaster | undefined, fetchPreset: FetchPreset): Promise<PresetControls> {
  if (!roaster) return { kind: 'noRoaster' };
  if (!roaster.presetId) return { kind: 'noPreset' };
  const preset = await fetchPreset(roaster.presetId).catch(() => undefined);
  return { kind: 'preset', map: preset?.controlCommandMap };
}

export const SETPOINT_COLOURS = ['#f59e0b', '#3b82f6', '#10b981', '#ef4444', '#8b5cf6', '#ec4899', '#06b6d4', '#84cc16'];

export interface SetpointCategory {
  key: string;
  label: string;
  unit: string;
  min?: number;
  max?: number;
  step?: number;
  colour: string;
}

/** One category per slider command, in display order (absent = 0), coloured by position. */
export function setpointCategories(map: CommandMap | undefined, label: (labelKey: string) => string): SetpointCategory[] {
  return (map?.commands ?? [])
    .filter((command) => command.category === 'slider')
    .sort((a, b) => (a.displayOrder ?? 0) - (b.displayOrder ?? 0))
    .map((command, index) => ({
      key: command.id,
      label: label(command.labelKey ?? command.id),
      unit: command.unit ?? '',
      min: command.min,
      max: command.max,
      step: command.step,
      colour: SETPOINT_COLOURS[index % SETPOINT_COLOURS.length],
    }));
}

/**
 * The roaster behind the trigger options: the local one as it is when it
 * carries command maps, else with its preset's maps (and the preset's
 * register map when it has none of its own); none without a local roaster.
 */
export async function resolveTriggerRoaster(roasters: LocalRoaster[], roasterId: string | undefined, fetchPreset: FetchPreset): Promise<LocalRoaster | undefined> {
  const local = roasterOfProfile(roasters, roasterId);
  if (!local) return undefined;
  if (local.controlCommandMap || local.switchCommandMap) return local;
  const presetId = local.presetId ?? roasterId;
  const preset = presetId ? await fetchPreset(presetId).catch(() => undefined) : undefined;
  if (!preset) return local;
  return {
    ...local,
    switchCommandMap: preset.switchCommandMap,
    controlCommandMap: preset.controlCommandMap,
    registerMap: local.registerMap ?? preset.registerMap,
  };
}
