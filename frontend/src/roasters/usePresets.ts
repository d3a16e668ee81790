import { useCallback, useEffect } from 'react';
import { isInShell } from '../bridge';
import { dbQuery, type DbRow } from '../bindings/database';
import { failureText } from '../bindings/failure';
import { pullBuiltInPresets } from '../cloud/presetSync';
import { usePresetStore } from '../stores/presetStore';
import { USER_PRESETS_SQL, userPresetFromRow, type RoasterPreset } from '../model/roasterPreset';

// One unreadable row costs only that preset, not the whole list.
function readUserPresets(rows: DbRow[]): RoasterPreset[] {
  return rows.flatMap((row) => {
    try {
      return [userPresetFromRow(row)];
    } catch (failure) {
      console.error('[usePresets] user preset skipped:', row.id, failureText(failure));
      return [];
    }
  });
}

export async function loadPresets(): Promise<void> {
  const store = usePresetStore.getState();
  store.setLoading(true);
  try {
    let builtIn: RoasterPreset[] = [];
    try {
      builtIn = await pullBuiltInPresets();
    } catch {
      console.error('[usePresets] failed to fetch admin presets');
    }
    const user = isInShell() ? readUserPresets(await dbQuery(USER_PRESETS_SQL)) : [];
    store.setPresets([...builtIn, ...user]);
    store.setLoading(false);
  } catch (failure) {
    store.setError(failureText(failure));
  }
}

/** Built-in presets first, then the operator's own; loaded when the hook starts. */
export function usePresets() {
  const presets = usePresetStore((state) => state.presets);
  const isLoading = usePresetStore((state) => state.isLoading);
  const error = usePresetStore((state) => state.error);
  const load = useCallback(() => loadPresets(), []);
  useEffect(() => {
    void load();
  }, [load]);
  return {
    presets,
    builtInPresets: presets.filter((preset) => preset.source === 'built-in'),
    userPresets: presets.filter((preset) => preset.source === 'user'),
    isLoading,
    error,
    loadPresets: load,
  };
}
