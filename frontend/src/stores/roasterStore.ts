import { create } from 'zustand';
import type { RoasterRecord } from '../model/roasterRecord';

export interface RoasterState {
  roasters: RoasterRecord[];
  selectedRoaster: RoasterRecord | null;
  isLoading: boolean;
  error: string | null;
  setRoasters(roasters: RoasterRecord[]): void;
  addRoaster(roaster: RoasterRecord): void;
  updateRoaster(roaster: RoasterRecord): void;
  removeRoaster(id: string): void;
  selectRoaster(roaster: RoasterRecord | null): void;
  setLoading(isLoading: boolean): void;
  setError(error: string | null): void;
}

export const useRoasterStore = create<RoasterState>()((set) => ({
  roasters: [],
  selectedRoaster: null,
  isLoading: false,
  error: null,
  setRoasters: (roasters) => set({ roasters, error: null }),
  addRoaster: (roaster) => set((state) => ({ roasters: [roaster, ...state.roasters] })),
  updateRoaster: (roaster) =>
    set((state) => ({
      roasters: state.roasters.map((existing) => (existing.id === roaster.id ? roaster : existing)),
      selectedRoaster: state.selectedRoaster?.id === roaster.id ? roaster : state.selectedRoaster,
    })),
  removeRoaster: (id) =>
    set((state) => ({
      roasters: state.roasters.filter((roaster) => roaster.id !== id),
      selectedRoaster: state.selectedRoaster?.id === id ? null : state.selectedRoaster,
    })),
  selectRoaster: (selectedRoaster) => set({ selectedRoaster }),
  setLoading: (isLoading) => set({ isLoading }),
  setError: (error) => set({ error, isLoading: false }),
}));
