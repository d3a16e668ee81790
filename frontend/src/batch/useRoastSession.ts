// The life of one roast session: opened when recording begins, stored at
// stop. Nothing is stored while recording; the stores hold the roast (its
// whole row blocks also go to the database connection's memory, for a quick
// save: stagedRows.ts).
import { useCallback, useState } from 'react';
import { failureText } from '../bindings/failure';
import { sessionDelete, sessionStart, type StartSessionRequest } from '../bindings/session';
import { pushInBackground } from '../cloud/sessionSync';
import { finishHandoffOnSave } from '../handoff/handoffController';
import { useConnectionStore } from '../stores/connectionStore';
import { useEventStore } from '../stores/eventStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { useRoastingStore } from '../stores/roastingStore';
import { useSessionStore } from '../stores/sessionStore';
import { collectDeviceInfo } from './deviceInfo';
import type { RoastSession } from '../model/roastSession';
import { saveRecording, type Recording, type SaveResult, type StopOptions } from './saveRecording';

/** The current session of the roasting store, as the interface's session record. */
export function currentSession(): (RoastSession & { saved?: boolean }) | null {
  return useRoastingStore.getState().currentSession as (RoastSession & { saved?: boolean }) | null;
}

/**
 * Copies the recording as it stands. Taken before the first await of a stop,
 * so later points or a second stop cannot change what is saved.
 */
export function takeRecording(): Recording | null {
  const session = currentSession();
  if (!session) return null;
  const roasting = useRoastingStore.getState();
  return {
    session,
    points: [...roasting.dataPoints],
    controlEvents: [...roasting.controlEvents],
    events: [...useEventStore.getState().events],
  };
}

export function useRoastSession() {
  const [error, setError] = useState<string | null>(null);

  const startSession = useCallback(async (start: StartSessionRequest) => {
    setError(null);
    try {
      const answer = await sessionStart(start);
      const session: RoastSession = {
        id: answer.sessionId,
        beanId: start.beanId,
        roasterId: start.roasterId,
        startTime: answer.startTime,
        createdAt: answer.startTime,
        updatedAt: answer.startTime,
        notes: start.notes ?? '',
        chargeTemp: start.chargeTemp,
        chargeWeight: start.chargeWeight,
      };
      const optional: Partial<RoastSession> = {
        profileId: start.profileId ?? undefined,
        productId: start.productId ?? undefined,
        profileName: start.profileName ?? undefined,
        productName: start.productName ?? undefined,
        roasterName: start.roasterName ?? undefined,
        operator: start.operator ?? undefined,
        name: start.name ?? undefined,
      };
      for (const [key, value] of Object.entries(optional)) if (value !== undefined) (session as unknown as Record<string, unknown>)[key] = value;
      useRoastingStore.getState().startRoasting(session);
      useSessionStore.getState().addSession(session);
    } catch (failure) {
      const text = failureText(failure);
      console.warn('[startSession] FAILED:', text);
      setError(text);
      throw failure;
    }
  }, []);

  /** Stores a copied recording; throws when the row could not be written. */
  const stopSession = useCallback(async (options: StopOptions, recording: Recording): Promise<SaveResult> => {
    setError(null);
    const connection = useConnectionStore.getState();
    const settings = useGeneralSettingsStore.getState();
    try {
      const result = await saveRecording(recording, options, {
        deviceInfo: collectDeviceInfo(connection.activeRoaster, connection.activePollIntervalMs, {
          userAgent: navigator.userAgent,
          screenWidth: window.screen.width,
          screenHeight: window.screen.height,
        }),
        roaster: connection.activeRoaster,
        autoExportAlog: settings.autoExportAlog,
        exportDir: settings.exportDir,
      });
      const sessions = useSessionStore.getState();
      if (sessions.sessions.some((s) => s.id === result.session.id)) sessions.updateSession(result.session);
      else sessions.addSession(result.session);
      // Marked as saved, so the side panel's Save never stores it a second time.
      if (currentSession()?.id === result.session.id) useRoastingStore.setState({ currentSession: { ...result.session, saved: true } });
      pushInBackground(result.session, result.detail);
      finishHandoffOnSave();
      return result;
    } catch (failure) {
      const text = failureText(failure);
      console.error('[stopSession] CRITICAL: DB save FAILED:', text);
      setError(text);
      throw failure;
    }
  }, []);

  const discardSession = useCallback(async () => {
    const session = currentSession();
    if (!session) return;
    setError(null);
    try {
      await sessionDelete(session.id);
    } catch {
      // The row is only the start values; a leftover one is harmless.
    }
    useRoastingStore.getState().stopRoasting();
    useRoastingStore.setState({ currentSession: null });
  }, []);

  return { startSession, stopSession, discardSession, error };
}
