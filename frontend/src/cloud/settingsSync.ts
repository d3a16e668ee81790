// The user's settings row on the hosted service. Pushes carry the store's own
// time stamp as `updated_at`, so a manual sync compares like with like and
// settles instead of pulling and pushing in turn.

import { isInShell } from '../bridge';
import { failureText } from '../bindings/failure';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import {
  applyChartSettings,
  applyEventSettings,
  instantOf,
  saveSettingsToDb,
  settingsByColumn,
  settingsFromRow,
  writesHeldBack,
} from '../stores/settingsPersistence';
import { cloudClient } from '../cloudClient/cloudClient';

/** The signed-in user's id from the cached session, refreshed once when missing. */
export async function currentUserId(): Promise<string | undefined> {
  const { data } = await cloudClient.auth.getSession();
  if (data.session) return data.session.user.id;
  console.warn('[settings-sync] cached session missing, attempting refresh');
  const refreshed = await cloudClient.auth.refreshSession();
  if (refreshed.error) {
    console.warn('[settings-sync] session refresh failed:', refreshed.error.message);
    return undefined;
  }
  return refreshed.data.session?.user.id;
}

/** The cloud row: every setting (flags as booleans, objects as objects) and the store's time stamp. */
export function cloudSettingsRow(userId: string): Record<string, unknown> {
  return { user_id: userId, ...settingsByColumn(), updated_at: useGeneralSettingsStore.getState().updatedAt };
}

async function upsertSettings(userId: string): Promise<string | null> {
  const { error } = await cloudClient.from('general_settings').upsert(cloudSettingsRow(userId), { onConflict: 'user_id' });
  return error ? error.message : null;
}

/** Mirrors the settings to the user's cloud row when synchronisation is on. */
export async function pushSettingsToCloud(): Promise<void> {
  if (!isInShell() || writesHeldBack() || !useGeneralSettingsStore.getState().autoSyncEnabled) return;
  const userId = await currentUserId();
  if (!userId) return;
  const failure = await upsertSettings(userId);
  if (failure) console.warn('[settings-sync] push failed:', failure);
}

export interface SettingsSyncResult {
  action: 'pulled' | 'pushed' | 'none';
  error?: string;
}

/** The "Sync" button: the newer of the store and the cloud row wins. */
export async function syncSettingsWithCloud(): Promise<SettingsSyncResult> {
  if (!isInShell()) return { action: 'none' };
  try {
    const userId = await currentUserId();
    if (!userId) return { action: 'none', error: 'Not authenticated' };
    const push = async (): Promise<SettingsSyncResult> => {
      const failure = await upsertSettings(userId);
      return failure ? { action: 'none', error: failure } : { action: 'pushed' };
    };

    const { data, error } = await cloudClient.from('general_settings').select('*').eq('user_id', userId).single();
    if (error) return error.code === 'PGRST116' ? await push() : { action: 'none', error: error.message };

    const cloudTime = instantOf(data.updated_at);
    const storeTime = instantOf(useGeneralSettingsStore.getState().updatedAt);
    if (cloudTime > storeTime) {
      const stored = settingsFromRow(data);
      const { updatedAt: _cloudTime, ...settings } = stored.general;
      useGeneralSettingsStore.getState().set(settings);
      applyChartSettings(stored.chartSettings);
      applyEventSettings(stored.eventSettings);
      await saveSettingsToDb();
      return { action: 'pulled' };
    }
    if (storeTime > cloudTime) return await push();
    return { action: 'none' };
  } catch (failure) {
    return { action: 'none', error: failureText(failure) };
  }
}

/** The row and the cloud together, both in the background; failures only logged. */
export function saveAndPushSettings(): void {
  void saveSettingsToDb().catch(() => {});
  void pushSettingsToCloud().catch(() => {});
}
