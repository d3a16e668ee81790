import { useCallback, useEffect, useRef } from 'react';
import { dbQuery } from '../bindings/database';
import { failureText } from '../bindings/failure';
import { useSessionStore } from '../stores/sessionStore';
import type { RoastSession } from '../model/roastSession';
import { SESSION_DETAIL_SQL, SESSION_SETPOINTS_SQL, decodeSessionDetail, loadSessionList, withStoredProduct } from '../model/sessionRows';

export function useBatches() {
  const store = useSessionStore();
  const {
    setLoading,
    setSessions,
    setError,
    setSessionDataPoints,
    setSessionEvents,
    setSessionPhases,
    setSessionSetpoints,
    setSessionControlEvents,
    selectSession,
    updateSession,
  } = store;
  // Detail answers can arrive out of order; only the newest request's answer lands.
  const detailRequest = useRef(0);

  const loadSessions = useCallback(async () => {
    setLoading(true);
    try {
      const sessions = await loadSessionList();
      setSessions(sessions);
      console.log(`[useBatches] loadSessions done: ${sessions.length} sessions`);
    } catch (failure) {
      const text = failureText(failure);
      console.warn('[useBatches] loadSessions FAILED:', text);
      setError(text);
    } finally {
      setLoading(false);
    }
  }, [setLoading, setSessions, setError]);

  // Answers true once that session's detail, product included, is in the store.
  const loadSessionDetail = useCallback(
    async (sessionId: string): Promise<boolean> => {
      const request = ++detailRequest.current;
      try {
        const [detailRows, setpointRows] = await Promise.all([
          dbQuery(SESSION_DETAIL_SQL, [sessionId]),
          dbQuery(SESSION_SETPOINTS_SQL, [sessionId]),
        ]);
        const selected = useSessionStore.getState().selectedSession;
        if (request !== detailRequest.current || selected?.id !== sessionId) return false;
        const detail = decodeSessionDetail(detailRows[0], sessionId);
        updateSession(withStoredProduct(selected, detail));
        setSessionDataPoints(detail.dataPoints);
        setSessionEvents(detail.events);
        setSessionPhases(detail.phases);
        setSessionControlEvents(detail.controlEvents);
        setSessionSetpoints(
          setpointRows.map((row) => ({
            sessionId,
            time: Number(row.time),
            name: String(row.name ?? ''),
            value: Number(row.value),
          })),
        );
        return true;
      } catch (failure) {
        if (request === detailRequest.current) setError(failureText(failure));
        return false;
      }
    },
    [setSessionDataPoints, setSessionEvents, setSessionPhases, setSessionControlEvents, setSessionSetpoints, setError, updateSession],
  );

  useEffect(() => {
    void loadSessions();
  }, [loadSessions]);

  return {
    sessions: store.sessions,
    selectedSession: store.selectedSession,
    isLoading: store.isLoading,
    error: store.error,
    loadSessions,
    loadSessionDetail,
    selectSession: (session: RoastSession | null) => selectSession(session),
  };
}
