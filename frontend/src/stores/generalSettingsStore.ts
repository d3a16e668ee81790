import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { PERSIST_VERSION, persistedStorage } from './persistedStorage';

export interface PhaseRange {
  min: number;
  max: number;
  color: string;
}

export type ThemeMode = 'system' | 'dark' | 'light';
export type PlaybackMode = 'playback' | 'record' | 'manual';

export interface GeneralSettings {
  themeMode: ThemeMode;
  ignoreErrors: boolean;
  autoSaveSession: boolean;
  offsetTracking: boolean;
  resetSetpointsOnLoad: boolean;
  startDelayEnabled: boolean;
  startDelaySeconds: number;
  defaultPlaybackMode: PlaybackMode;
  resetSetpointsOnComplete: boolean;
  showProfilePreviewOnLoad: boolean;
  softwareBeanRor: boolean;
  airRorEnabled: boolean;
  rorPeriod: string;
  duplicateInterpolation: number;
  spikeFilterLevel: number;
  baseSmoothWindow: number;
  chargeDetectionEnabled: boolean;
  chargeDetectionTempDrop: number;
  chargeDetectionTimeout: number;
  dischargeDetectionEnabled: boolean;
  dischargeDetectionCountdown: number;
  dryingPhase: PhaseRange;
  maillardPhase: PhaseRange;
  developmentPhase: PhaseRange;
  temperatureUnit: 'celsius' | 'fahrenheit';
  weightUnit: 'kg' | 'lb';
  autoSyncEnabled: boolean;
  liveHandoffEnabled: boolean;
  replayEnabled: boolean;
  autoExportAlog: boolean;
  exportDir: string;
}

export const DEFAULT_GENERAL_SETTINGS: GeneralSettings = {
  themeMode: 'system',
  ignoreErrors: false,
  autoSaveSession: false,
  offsetTracking: false,
  resetSetpointsOnLoad: true,
  startDelayEnabled: true,
  startDelaySeconds: 5,
  defaultPlaybackMode: 'playback',
  resetSetpointsOnComplete: true,
  showProfilePreviewOnLoad: true,
  softwareBeanRor: true,
  airRorEnabled: true,
  rorPeriod: '20s',
  duplicateInterpolation: 0,
  spikeFilterLevel: 0,
  baseSmoothWindow: 3,
  chargeDetectionEnabled: false,
  chargeDetectionTempDrop: 5,
  chargeDetectionTimeout: 15,
  dischargeDetectionEnabled: true,
  dischargeDetectionCountdown: 15,
  dryingPhase: { min: 30, max: 160, color: '#4ade80' },
  maillardPhase: { min: 160, max: 190, color: '#d4a017' },
  developmentPhase: { min: 190, max: 230, color: '#f97316' },
  temperatureUnit: 'celsius',
  weightUnit: 'kg',
  autoSyncEnabled: true,
  liveHandoffEnabled: false,
  replayEnabled: false,
  autoExportAlog: false,
  exportDir: '',
};

export interface GeneralSettingsState extends GeneralSettings {
  /** When the settings last changed (ISO 8601 UTC with milliseconds); the newer copy wins. */
  updatedAt: string;
  set(partial: Partial<GeneralSettings>): void;
  reset(): void;
}

export const GENERAL_SETTINGS_KEY = 'brimvale-general-settings';

const now = () => new Date().toISOString();

export const useGeneralSettingsStore = create<GeneralSettingsState>()(
  persist(
    (set) => ({
      ...DEFAULT_GENERAL_SETTINGS,
      updatedAt: now(),
      set: (partial) => set({ ...partial, updatedAt: now() }),
      reset: () => set({ ...DEFAULT_GENERAL_SETTINGS, updatedAt: now() }),
    }),
    { name: GENERAL_SETTINGS_KEY, version: PERSIST_VERSION, storage: persistedStorage },
  ),
);

/** The settings part of the store, without its operations. */
export function generalSettingsOf(state: GeneralSettingsState): GeneralSettings & { updatedAt: string } {
  const { set: _set, reset: _reset, ...settings } = state;
  return settings;
}
