import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { failureText } from '../bindings/failure';
import { fullSync } from '../cloud/sessionSync';
import type { RoastSession } from '../model/roastSession';

export interface SyncMessage {
  text: string;
  isError: boolean;
}

/** The batch history's Sync button: one full sync at a time, then the list is read again. */
export function useBatchSync(sessions: RoastSession[], reload: () => Promise<void>) {
  const { t } = useTranslation();
  const [syncing, setSyncing] = useState(false);
  const [message, setMessage] = useState<SyncMessage | null>(null);

  const runSync = useCallback(async () => {
    if (syncing) return;
    setSyncing(true);
    try {
      const { result } = await fullSync(sessions);
      setMessage(
        result.errors.length > 0
          ? { text: result.errors[0], isError: true }
          : { text: t('batch:syncResult', { pushed: result.pushed, pulled: result.pulled, updated: result.updated }), isError: false },
      );
    } catch (failure) {
      setMessage({ text: failureText(failure), isError: true });
    } finally {
      setSyncing(false);
    }
    await reload();
  }, [syncing, sessions, reload, t]);

  return { syncing, message, runSync };
}
