// The command maps of the active roaster as the widgets and engines use them.

import type { ActiveRoaster } from '../stores/connectionStore';
import { normalizeCommandMap, type CommandMap } from '../model/commandMap';
import type { EngineRoaster } from './triggerEngine';

function asMap(value: unknown): CommandMap | undefined {
  return normalizeCommandMap(value);
}

export function roasterCommandMaps(roaster: ActiveRoaster | null | undefined): EngineRoaster | null {
  if (!roaster) return null;
  return {
    id: String(roaster.id ?? ''),
    name: String(roaster.name ?? roaster.model ?? ''),
    controlCommandMap: asMap(roaster.controlCommandMap),
    switchCommandMap: asMap(roaster.switchCommandMap),
    commandMap: roaster.commandMap && typeof roaster.commandMap === 'object' ? (roaster.commandMap as CommandMap) : undefined,
  };
}
