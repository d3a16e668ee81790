import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { failureText } from '../bindings/failure';
import { syncWithServer } from '../cloud/profileSync';
import { useProfileStore } from '../stores/profileStore';

export interface SyncMessage {
  kind: 'success' | 'error';
  text: string;
}

/** The profile list's Sync button: one run at a time, its outcome kept until the next run. */
export function useProfileSync() {
  const { t } = useTranslation();
  const [syncing, setSyncing] = useState(false);
  const [message, setMessage] = useState<SyncMessage | null>(null);
  const runSync = async () => {
    const profiles = useProfileStore.getState().profiles;
    console.info('[ProfileList] handleSync triggered, profiles:', profiles.length);
    setSyncing(true);
    try {
      const { result, profiles: merged } = await syncWithServer(profiles);
      // The list follows the database even when some profiles failed: removals and pulls have been stored.
      useProfileStore.getState().setProfiles(merged);
      setMessage(
        result.errors.length > 0
          ? { kind: 'error', text: result.errors[0] }
          : { kind: 'success', text: t('profile:sync.success', { pushed: result.pushed, pulled: result.pulled, updated: result.updated, deleted: result.deleted }) },
      );
    } catch (error) {
      console.warn('[ProfileList] sync exception:', failureText(error));
      setMessage({ kind: 'error', text: failureText(error) });
    } finally {
      setSyncing(false);
    }
  };
  return { syncing, message, runSync };
}
