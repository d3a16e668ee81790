import { useEffect } from 'react';
import { useAuthStore } from '../cloud/authStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { useRoastingStore } from '../stores/roastingStore';
import {
  acceptHandoff,
  cancelHandoff,
  initiateHandoff,
  rejectHandoff,
  retainReceiverPolling,
  useHandoffRequestStore,
} from './handoffController';

export function useHandoff() {
  const enabled = useGeneralSettingsStore((s) => s.liveHandoffEnabled);
  const isLoggedIn = useAuthStore((s) => s.isAuthenticated);
  const isRoasting = useRoastingStore((s) => s.isRoasting);
  const handoffMode = useRoastingStore((s) => s.handoff.mode);
  const sendProgress = useRoastingStore((s) => s.handoff.sendProgress);
  const pendingContext = useHandoffRequestStore((s) => s.pendingContext);

  useEffect(() => {
    if (!enabled || !isLoggedIn || isRoasting) return;
    return retainReceiverPolling(isLoggedIn, isRoasting);
  }, [enabled, isLoggedIn, isRoasting]);

  return {
    handoffMode,
    sendProgress,
    pendingContext,
    initiateHandoff,
    cancelHandoff,
    acceptHandoff,
    rejectHandoff,
    isHandoffAvailable: enabled && isRoasting && isLoggedIn,
  };
}
