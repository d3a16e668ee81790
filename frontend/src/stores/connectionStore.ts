import { create } from 'zustand';
import type { RoasterRecord } from '../model/roasterRecord';

export type ConnectionStatus = 'disconnected' | 'connecting' | 'connected' | 'error';
export type ProbeStatus = 'unknown' | 'probing' | 'ready' | 'standby' | 'unreachable';

// The roaster being connected, with the maps of its preset merged in.
export type ActiveRoaster = RoasterRecord;

export interface ConnectionState {
  status: ConnectionStatus;
  activeRoaster: ActiveRoaster | null;
  activePollIntervalMs: number | null;
  availablePorts: string[];
  errorMessage: string | null;
  probeStatus: ProbeStatus;
  probeDetail: string | null;
  probeLatency: number | null;
  setStatus(status: ConnectionStatus): void;
  setError(message: string): void;
  setActiveRoaster(roaster: ActiveRoaster | null): void;
  setActivePollIntervalMs(ms: number | null): void;
  setAvailablePorts(ports: string[]): void;
  setProbing(): void;
  setProbeResult(result: { status: ProbeStatus; detail: string | null; latencyMs: number | null }): void;
  resetProbe(): void;
}

export const useConnectionStore = create<ConnectionState>()((set) => ({
  status: 'disconnected',
  activeRoaster: null,
  activePollIntervalMs: null,
  availablePorts: [],
  errorMessage: null,
  probeStatus: 'unknown',
  probeDetail: null,
  probeLatency: null,
  setStatus: (status) => set({ status, errorMessage: null }),
  setError: (errorMessage) => set({ errorMessage, status: 'error' }),
  setActiveRoaster: (activeRoaster) => set({ activeRoaster }),
  setActivePollIntervalMs: (activePollIntervalMs) => set({ activePollIntervalMs }),
  setAvailablePorts: (availablePorts) => set({ availablePorts }),
  setProbing: () => set({ probeStatus: 'probing', probeDetail: null, probeLatency: null }),
  setProbeResult: ({ status, detail, latencyMs }) =>
    set({ probeStatus: status, probeDetail: detail, probeLatency: latencyMs }),
  resetProbe: () => set({ probeStatus: 'unknown', probeDetail: null, probeLatency: null }),
}));
