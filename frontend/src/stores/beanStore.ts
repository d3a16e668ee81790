// The green-bean records kept on this machine. In memory only.

import { create } from 'zustand';

export interface BeanRecord {
  id: string;
  name: string;
  origin: string;
  farm?: string;
  variety?: string;
  process: string;
  grade?: string;
  altitude?: number;
  harvestDate?: string;
  moisture?: number;
  density?: number;
  screenSize?: number;
  supplier?: string;
  purchasePrice?: number;
  notes: string;
  createdAt: string;
  updatedAt: string;
}

interface BeanState {
  beans: BeanRecord[];
  selectedBean: BeanRecord | null;
  isLoading: boolean;
  error: string | null;
  setBeans(beans: BeanRecord[]): void;
  addBean(bean: BeanRecord): void;
  updateBean(bean: BeanRecord): void;
  removeBean(id: string): void;
  selectBean(bean: BeanRecord | null): void;
  setLoading(loading: boolean): void;
  setError(error: string | null): void;
}

export const useBeanStore = create<BeanState>()((set) => ({
  beans: [],
  selectedBean: null,
  isLoading: false,
  error: null,
  setBeans: (beans) => set({ beans }),
  addBean: (bean) => set((state) => ({ beans: [bean, ...state.beans] })),
  updateBean: (bean) =>
    set((state) => ({
      beans: state.beans.map((existing) => (existing.id === bean.id ? bean : existing)),
      selectedBean: state.selectedBean?.id === bean.id ? bean : state.selectedBean,
    })),
  removeBean: (id) =>
    set((state) => ({
      beans: state.beans.filter((bean) => bean.id !== id),
      selectedBean: state.selectedBean?.id === id ? null : state.selectedBean,
    })),
  selectBean: (selectedBean) => set({ selectedBean }),
  setLoading: (isLoading) => set({ isLoading }),
  setError: (error) => set({ error, isLoading: false }),
}));
