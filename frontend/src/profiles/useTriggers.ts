import { useEffect } from 'react';
import { useTriggerStore } from '../stores/triggerStore';
import { createTrigger, deleteTrigger, loadTriggers, reorderTriggers, updateTrigger } from './triggerOperations';

/** The triggers of one profile, loaded when the profile changes. */
export function useTriggers(profileId: string) {
  const storeProfileId = useTriggerStore((state) => state.profileId);
  const storedTriggers = useTriggerStore((state) => state.triggers);
  const isLoading = useTriggerStore((state) => state.isLoading);
  const error = useTriggerStore((state) => state.error);
  useEffect(() => {
    void loadTriggers(profileId);
  }, [profileId]);
  const triggers = storeProfileId === profileId ? storedTriggers : [];
  return { triggers, isLoading, error, createTrigger, updateTrigger, deleteTrigger, reorderTriggers };
}
