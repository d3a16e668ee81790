import { useCallback, useEffect, useRef } from 'react';
import { dbQuery } from '../bindings/database';
import { failureText } from '../bindings/failure';
import { useSessionStore } from '../stores/sessionStore';
import type { RoastSession } from './roastSession';
import { SESSION_DETAIL_SQL, SESSION_SETPOINTS_SQL, decodeSessionDetail, loadSessionList } from './sessionRows';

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

  const loadSessionDetail = useCallback(
    async (sessionId: string) => {
      const request = ++detailRequest.current;
      try {
        const [detailRows, setpointRows] = await Promise.all([
          dbQuery(SESSION_DETAIL_SQL, [sessionId]),
          dbQuery(SESSION_SETPOINTS_SQL, [sessionId]),
        ]);
        if (request !== detailRequest.current || useSessionStore.getState().selectedSession?.id !== sessionId) return;
        const detail = decodeSessionDetail(detailRows[0], sessionId);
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
      } catch (failure) {
        if (request === detailRequest.current) setError(failureText(failure));
      }
    },
    [setSessionDataPoints, setSessionEvents, setSessionPhases, setSessionControlEvents, setSessionSetpoints, setError],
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
