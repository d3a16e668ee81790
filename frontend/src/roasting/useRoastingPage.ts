// The live page's recording handlers: start, stop, the save dialog and the
// side panel's Save. A stop copies the recording before anything is awaited;
// while one save runs, another Stop or Save does nothing.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useToast } from '../controls/ToastProvider';
import { displayToGrams } from '../model/units';
import { defaultSessionName } from '../batch/fileNames';
import { saveFailureText } from '../batch/saveFailureText';
import type { Recording, StopOptions } from '../batch/saveRecording';
import type { SaveDialogValues } from '../batch/SaveSessionDialog';
import { currentSession, takeRecording, useRoastSession } from '../batch/useRoastSession';
import { failureText } from '../bindings/failure';
import { replayStop } from '../bindings/replay';
import { useAuthStore } from '../cloud/authStore';
import { useAutomationStore } from '../stores/automationStore';
import { useConnectionStore } from '../stores/connectionStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { useRoastingStore } from '../stores/roastingStore';
import { takeRoastSaveRequests } from './saveRequest';
import type { LogData } from './useLogData';

const stopReplay = () => replayStop().catch(() => undefined);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

export function useRoastingPage() {
  const { t } = useTranslation();
  const toast = useToast();
  const { startSession, stopSession, discardSession } = useRoastSession();
  const [dialog, setDialog] = useState<{ recording: Recording; name: string; error: string | null } | null>(null);
  const [saving, setSaving] = useState(false);
  const busy = useRef(false);

  const handleRecordStart = useCallback(async () => {
    const roaster = useConnectionStore.getState().activeRoaster;
    const profile = useAutomationStore.getState().loadedProfile;
    const user = useAuthStore.getState().user;
    const startKg = num(profile?.startWeight);
    try {
      await startSession({
        beanId: '',
        profileId: profile?.id,
        productId: typeof profile?.productId === 'string' ? profile.productId : undefined,
        profileName: profile?.name,
        productName: typeof profile?.productName === 'string' ? profile.productName : undefined,
        roasterId: roaster?.id ?? '',
        roasterName: roaster?.name,
        chargeTemp: num(profile?.chargeTemp) ?? 0,
        chargeWeight: startKg !== undefined ? startKg * 1000 : 0,
        operator: user ? user.name || user.email : undefined,
      });
    } catch (failure) {
      toast(failureText(failure), 'error');
    }
  }, [startSession, toast]);

  // Stores a copied recording; reports the outcome and answers whether it was stored.
  const store = useCallback(
    async (recording: Recording, options: StopOptions): Promise<boolean> => {
      try {
        const result = await stopSession(options, recording);
        if (result.stopWarning) toast(t('batch:stopWarning', { error: result.stopWarning }), 'warning');
        return true;
      } catch (failure) {
        setDialog({ recording, name: options.name ?? defaultSessionName(new Date()), error: saveFailureText(failure, t) });
        return false;
      } finally {
        await stopReplay();
      }
    },
    [stopSession, toast, t],
  );

  const handleRecordStop = useCallback(async () => {
    if (busy.current) return;
    const recording = takeRecording();
    useRoastingStore.getState().stopRoasting();
    if (!recording) return;
    const name = defaultSessionName(new Date(), useConnectionStore.getState().activeRoaster?.model);
    if (!useGeneralSettingsStore.getState().autoSaveSession) {
      setDialog({ recording, name, error: null });
      return;
    }
    busy.current = true;
    setSaving(true);
    try {
      // A failed automatic save opens the dialog with the error, the roast still in hand.
      await store(recording, { name });
    } finally {
      busy.current = false;
      setSaving(false);
    }
  }, [store]);

  const handleSave = useCallback(
    async (values: SaveDialogValues) => {
      if (busy.current || !dialog) return;
      busy.current = true;
      setSaving(true);
      console.log('[handleSave] saving with name:', values.name, dialog.recording.session.id);
      try {
        if (await store(dialog.recording, values)) setDialog(null);
      } finally {
        busy.current = false;
        setSaving(false);
      }
    },
    [dialog, store],
  );

  const handleDiscard = useCallback(async () => {
    if (busy.current) return;
    await discardSession();
    await stopReplay();
    setDialog(null);
  }, [discardSession]);

  const handleSaveLog = useCallback(
    async (log: LogData) => {
      const session = currentSession();
      const roasting = useRoastingStore.getState().isRoasting;
      // Only a roast being recorded or stopped and not yet stored.
      if (busy.current || !session || (!roasting && session.saved === true)) return;
      const recording = takeRecording();
      useRoastingStore.getState().stopRoasting();
      if (!recording) return;
      const unit = useGeneralSettingsStore.getState().weightUnit;
      const grams = (text: string) => (text.trim() === '' || !Number.isFinite(Number(text)) ? undefined : displayToGrams(Number(text), unit));
      busy.current = true;
      setSaving(true);
      try {
        await store(recording, {
          name: log.name || defaultSessionName(new Date(), useConnectionStore.getState().activeRoaster?.model),
          chargeWeight: grams(log.chargeWeight),
          dropWeight: grams(log.dropWeight),
          notes: log.notes || undefined,
        });
      } finally {
        busy.current = false;
        setSaving(false);
      }
    },
    [store],
  );

  // "Save first" from the quit question: the roast stops and the save dialog
  // opens, whatever the automatic-save setting; an open dialog stays as it is.
  const dialogShown = useRef(false);
  useEffect(() => {
    dialogShown.current = dialog !== null;
  }, [dialog]);
  useEffect(
    () =>
      takeRoastSaveRequests(() => {
        if (busy.current || dialogShown.current) return;
        const recording = takeRecording();
        useRoastingStore.getState().stopRoasting();
        if (recording) setDialog({ recording, name: defaultSessionName(new Date(), useConnectionStore.getState().activeRoaster?.model), error: null });
      }),
    [],
  );

  return { handleRecordStart, handleRecordStop, handleSave, handleDiscard, handleSaveLog, dialog, saving };
}
