import { useEffect, useState } from 'react';
import { dbQuery } from '../bindings/database';
import { parseRoasterCommandMaps, type RoasterCommandMaps } from '../model/commandMap';

export interface LocalRoaster extends RoasterCommandMaps {
  id: string;
  name: string;
  model: string;
  presetId?: string;
  registerMap?: unknown;
}

function label(roaster: { name: string; model: string }): string {
  return roaster.name || roaster.model;
}

/** The roasters stored on this machine, for the profile screens' choices and labels. */
export function useLocalRoasters(): LocalRoaster[] {
  const [roasters, setRoasters] = useState<LocalRoaster[]>([]);
  useEffect(() => {
    let ended = false;
    dbQuery('SELECT * FROM roasters ORDER BY name')
      .then((rows) => {
        if (ended) return;
        setRoasters(
          rows.map((row) => {
            let maps: RoasterCommandMaps = {};
            try {
              maps = parseRoasterCommandMaps(row);
            } catch (error) {
              console.warn('[profiles] Roaster command maps could not be read:', row.id, error);
            }
            let registerMap: unknown;
            try {
              registerMap = typeof row.register_map === 'string' ? JSON.parse(row.register_map) : undefined;
            } catch {
              registerMap = undefined;
            }
            return {
              ...maps,
              id: String(row.id),
              name: typeof row.name === 'string' ? row.name : '',
              model: typeof row.model === 'string' ? row.model : '',
              presetId: typeof row.preset_id === 'string' ? row.preset_id : undefined,
              registerMap,
            };
          }),
        );
      })
      .catch((error) => console.warn('[profiles] Roasters could not be read:', error));
    return () => {
      ended = true;
    };
  }, []);
  return roasters;
}

/** The roaster a profile names: by id or by preset id. */
export function roasterOfProfile(roasters: LocalRoaster[], roasterId: string | undefined): LocalRoaster | undefined {
  if (!roasterId) return undefined;
  return roasters.find((roaster) => roaster.id === roasterId || roaster.presetId === roasterId);
}

export function roasterLabel(roasters: LocalRoaster[], roasterId: string | undefined): string {
  const roaster = roasterOfProfile(roasters, roasterId);
  return roaster ? label(roaster) : (roasterId ?? '');
}

export { label as roasterName };
