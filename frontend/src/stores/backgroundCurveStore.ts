// The background curve, kept across restarts in local storage with every
// point. The storage adapter logs its failures and never raises: a curve too
// large to store stays loaded until the window closes.

import { create } from 'zustand';
import { createJSONStorage, persist, type StateStorage } from 'zustand/middleware';
import type { BackgroundSwitches } from '../model/chartConfig';
import type { OverlayCurve } from '../model/overlayCurve';
import { PERSIST_VERSION } from './persistedStorage';

export const BACKGROUND_CURVE_KEY = 'brimvale-background-curve';

export interface BackgroundCurveState {
  curve: OverlayCurve | null;
  isVisible: boolean;
  opacity: number;
  series: BackgroundSwitches;
  loadCurve(curve: OverlayCurve): void;
  removeCurve(): void;
  toggleVisibility(): void;
  setOpacity(value: number): void;
  setSeries(key: keyof BackgroundSwitches, on: boolean): void;
}

export const DEFAULT_BACKGROUND_SWITCHES: BackgroundSwitches = {
  bt: true,
  et: true,
  btRor: false,
  etRor: false,
  power: false,
  fan: false,
  damper: false,
  drum: false,
  events: true,
};

const loggingStorage: StateStorage = {
  getItem(name) {
    try {
      return localStorage.getItem(name);
    } catch (error) {
      console.warn('[bgCurve] localStorage getItem error:', error);
      return null;
    }
  },
  setItem(name, value) {
    console.info('[bgCurve] Persisting to localStorage, size:', value.length, 'bytes');
    try {
      localStorage.setItem(name, value);
    } catch (error) {
      console.warn('[bgCurve] localStorage setItem FAILED:', error);
    }
  },
  removeItem(name) {
    try {
      localStorage.removeItem(name);
    } catch (error) {
      console.warn('[bgCurve] localStorage removeItem error:', error);
    }
  },
};

export const useBackgroundCurveStore = create<BackgroundCurveState>()(
  persist(
    (set) => ({
      curve: null,
      isVisible: true,
      opacity: 0.5,
      series: DEFAULT_BACKGROUND_SWITCHES,
      loadCurve: (curve) => set({ curve, isVisible: true }),
      removeCurve: () => set({ curve: null }),
      toggleVisibility: () => set((s) => ({ isVisible: !s.isVisible })),
      setOpacity: (value) => set((s) => ({ opacity: Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : s.opacity })),
      setSeries: (key, on) => set((s) => ({ series: { ...s.series, [key]: on } })),
    }),
    {
      name: BACKGROUND_CURVE_KEY,
      version: PERSIST_VERSION,
      storage: createJSONStorage(() => loggingStorage),
      partialize: (s) => ({ curve: s.curve, isVisible: s.isVisible, opacity: s.opacity, series: s.series }),
      merge: (saved, current) => {
        const stored = (saved ?? {}) as Partial<BackgroundCurveState>;
        return { ...current, ...stored, series: { ...DEFAULT_BACKGROUND_SWITCHES, ...(stored.series ?? {}) } };
      },
    },
  ),
);
