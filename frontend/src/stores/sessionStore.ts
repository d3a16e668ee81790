import { create } from 'zustand';
import type { RoastSession } from '../model/roastSession';
import type { SessionControlEvent, SessionDataPoint, SessionEvent, SessionPhase } from '../model/sessionRecords';

export interface SessionSetpoint {
  sessionId: string;
  time: number;
  name: string;
  value: number;
}

interface SessionState {
  sessions: RoastSession[];
  selectedSession: RoastSession | null;
  sessionDataPoints: SessionDataPoint[];
  sessionEvents: SessionEvent[];
  sessionPhases: SessionPhase[];
  sessionSetpoints: SessionSetpoint[];
  sessionControlEvents: SessionControlEvent[];
  isLoading: boolean;
  error: string | null;
  setSessions: (sessions: RoastSession[]) => void;
  addSession: (session: RoastSession) => void;
  updateSession: (session: RoastSession) => void;
  removeSession: (id: string) => void;
  selectSession: (session: RoastSession | null) => void;
  setSessionDataPoints: (points: SessionDataPoint[]) => void;
  setSessionEvents: (events: SessionEvent[]) => void;
  setSessionPhases: (phases: SessionPhase[]) => void;
  setSessionSetpoints: (setpoints: SessionSetpoint[]) => void;
  setSessionControlEvents: (events: SessionControlEvent[]) => void;
  setLoading: (loading: boolean) => void;
  setError: (error: string | null) => void;
}

const emptyDetail = {
  sessionDataPoints: [],
  sessionEvents: [],
  sessionPhases: [],
  sessionSetpoints: [],
  sessionControlEvents: [],
};

export const useSessionStore = create<SessionState>()((set) => ({
  sessions: [],
  selectedSession: null,
  ...emptyDetail,
  isLoading: false,
  error: null,
  setSessions: (sessions) => set({ sessions, error: null }),
  addSession: (session) => set((s) => ({ sessions: [session, ...s.sessions] })),
  updateSession: (session) =>
    set((s) => ({
      sessions: s.sessions.map((x) => (x.id === session.id ? session : x)),
      selectedSession: s.selectedSession?.id === session.id ? session : s.selectedSession,
    })),
  removeSession: (id) =>
    set((s) => ({
      sessions: s.sessions.filter((x) => x.id !== id),
      selectedSession: s.selectedSession?.id === id ? null : s.selectedSession,
    })),
  selectSession: (session) => set({ selectedSession: session, ...emptyDetail }),
  setSessionDataPoints: (sessionDataPoints) => set({ sessionDataPoints }),
  setSessionEvents: (sessionEvents) => set({ sessionEvents }),
  setSessionPhases: (sessionPhases) => set({ sessionPhases }),
  setSessionSetpoints: (sessionSetpoints) => set({ sessionSetpoints }),
  setSessionControlEvents: (sessionControlEvents) => set({ sessionControlEvents }),
  setLoading: (isLoading) => set({ isLoading }),
  setError: (error) => set({ error, isLoading: false }),
}));
