import { useCallback, useEffect } from 'react';
import { isInShell } from '../bridge';
import { dbQuery } from '../bindings/database';
import { failureText } from '../bindings/failure';
import { pullBuiltInPresets } from '../cloud/presetSync';
import { usePresetStore } from '../stores/presetStore';
import { USER_PRESETS_SQL, userPresetFromRow, type RoasterPreset } from '../model/roasterPreset';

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
    const user = isInShell() ? (await dbQuery(USER_PRESETS_SQL)).map(userPresetFromRow) : [];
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
