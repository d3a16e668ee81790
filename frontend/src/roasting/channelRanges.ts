// Auxiliary channel ranges taken from the roaster's slider commands, so a
// burner that runs 0–255 is not rejected by the 0–100 default.

import type { ChannelRanges, ExtraChannel } from './filters';

export interface ControlCommandLike {
  id: string;
  category?: string;
  min?: number | null;
  max?: number | null;
}
export interface ControlCommandMapLike {
  commands: ControlCommandLike[];
}

function channelOf(id: string): ExtraChannel | null {
  const key = id.toLowerCase();
  if (['burner', 'power', 'gas'].some((word) => key.includes(word))) return 'power';
  if (['air', 'fan', 'exhaust', 'damper'].some((word) => key.includes(word))) return 'airflow';
  if (key.includes('drum')) return 'drumSpeed';
  if (key.includes('pressure')) return 'pressure';
  return null;
}

export function channelRangesFromControlMap(map: ControlCommandMapLike | null | undefined): ChannelRanges | null {
  let ranges: ChannelRanges | null = null;
  for (const command of map?.commands ?? []) {
    if (command.category !== 'slider' || typeof command.min !== 'number' || typeof command.max !== 'number') continue;
    const channel = channelOf(command.id);
    if (!channel) continue;
    ranges = { ...(ranges ?? {}), [channel]: { min: command.min, max: command.max } };
  }
  return ranges;
}
