// Starting and stopping a recording from the record button. Starting opens
// the session in the database first; a refused start leaves the screen in
// standby.

import { useCallback } from 'react';
import { useToast } from '../app/ToastProvider';
import { failureText } from '../bindings/failure';
import { sessionStart } from '../bindings/session';
import { useAutomationStore } from '../stores/automationStore';
import { useConnectionStore } from '../stores/connectionStore';
import { useRoastingStore } from '../stores/roastingStore';

export function useRecordControls() {
  const toast = useToast();

  const handleRecordStart = useCallback(async () => {
    const roaster = useConnectionStore.getState().activeRoaster;
    const profile = useAutomationStore.getState().loadedProfile;
    const latest = useRoastingStore.getState().latestPoint;
    try {
      const response = await sessionStart({
        beanId: '',
        roasterId: typeof roaster?.id === 'string' ? roaster.id : '',
        profileId: profile?.id ?? null,
        chargeTemp: typeof latest?.bt === 'number' ? latest.bt : 0,
        chargeWeight: 0,
      });
      useRoastingStore.getState().startRoasting({ id: response.sessionId, startTime: response.startTime });
    } catch (error) {
      console.warn('[recording] session start failed:', failureText(error));
      toast(failureText(error), 'error');
    }
  }, [toast]);

  const handleRecordStop = useCallback(async () => {
    useRoastingStore.getState().stopRoasting();
  }, []);

  return { handleRecordStart, handleRecordStop };
}
