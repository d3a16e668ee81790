// The reference curve: an imported roast drawn under the live one. Memory only.

import { create } from 'zustand';
import type { OverlayCurve } from '../model/overlayCurve';
import { useGeneralSettingsStore } from './generalSettingsStore';

export interface ReferenceCurveState {
  referenceCurve: OverlayCurve | null;
  isVisible: boolean;
  loadCurve(curve: OverlayCurve): void;
  removeCurve(): void;
  toggleVisibility(): void;
}

export const useReferenceCurveStore = create<ReferenceCurveState>()((set) => ({
  referenceCurve: null,
  isVisible: true,
  loadCurve: (curve) => set({ referenceCurve: curve, isVisible: useGeneralSettingsStore.getState().showProfilePreviewOnLoad }),
  removeCurve: () => set({ referenceCurve: null, isVisible: true }),
  toggleVisibility: () => set((s) => ({ isVisible: !s.isVisible })),
}));
