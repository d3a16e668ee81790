// Built-in presets from the hosted service's read-only roaster_presets table.
import type { RoasterPreset } from '../model/roasterPreset';
import { cloudClient } from '../cloudClient/cloudClient';
import { fromAdminRow } from './presetRows';

function readRow(row: Record<string, unknown>): RoasterPreset | undefined {
  try {
    return fromAdminRow(row);
  } catch (error) {
    console.error('[preset-sync] fromAdminRow failed for:', row.id, error);
    return undefined;
  }
}

export async function pullBuiltInPresets(): Promise<RoasterPreset[]> {
  const { data, error } = await cloudClient.from('roaster_presets').select('*').eq('source', 'built-in');
  if (error) {
    console.error('[preset-sync] admin presets pull failed:', error.message);
    return [];
  }
  return ((data ?? []) as Record<string, unknown>[]).map(readRow).filter((preset) => preset !== undefined);
}

export async function fetchPresetById(id: string): Promise<RoasterPreset | undefined> {
  const { data, error } = await cloudClient.from('roaster_presets').select('*').eq('id', id).single();
  if (error || !data) {
    console.error('[preset-sync] fetchPresetById failed:', id, error?.message);
    return undefined;
  }
  return readRow(data as Record<string, unknown>);
}
