import { create } from 'zustand';
import type { RoasterPreset } from '../model/roasterPreset';

export interface PresetState {
  presets: RoasterPreset[];
  isLoading: boolean;
  error: string | null;
  setPresets(presets: RoasterPreset[]): void;
  addPreset(preset: RoasterPreset): void;
  updatePreset(preset: RoasterPreset): void;
  removePreset(id: string): void;
  setLoading(isLoading: boolean): void;
  setError(error: string | null): void;
}

export const usePresetStore = create<PresetState>()((set) => ({
  presets: [],
  isLoading: false,
  error: null,
  setPresets: (presets) => set({ presets }),
  addPreset: (preset) => set((state) => ({ presets: [...state.presets, preset] })),
  updatePreset: (preset) =>
    set((state) => ({ presets: state.presets.map((existing) => (existing.id === preset.id ? preset : existing)) })),
  removePreset: (id) => set((state) => ({ presets: state.presets.filter((preset) => preset.id !== id) })),
  setLoading: (isLoading) => set({ isLoading }),
  setError: (error) => set({ error, isLoading: false }),
}));
