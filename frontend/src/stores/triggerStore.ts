// The triggers of the profile open in the editor. The store knows whose
// triggers it holds, so a load never takes another profile's list.

import { create } from 'zustand';
import type { TriggerRecord } from '../model/triggerRecord';

interface TriggerState {
  profileId: string | null;
  triggers: TriggerRecord[];
  isLoading: boolean;
  error: string | null;
  setTriggers(profileId: string | null, triggers: TriggerRecord[]): void;
  addTrigger(trigger: TriggerRecord): void;
  updateTrigger(trigger: TriggerRecord): void;
  removeTrigger(id: string): void;
  reorderTriggers(ids: string[]): void;
  setLoading(loading: boolean): void;
  setError(error: string | null): void;
}

export const useTriggerStore = create<TriggerState>()((set) => ({
  profileId: null,
  triggers: [],
  isLoading: false,
  error: null,
  setTriggers: (profileId, triggers) => set({ profileId, triggers, error: null }),
  addTrigger: (trigger) => set((state) => ({ triggers: [...state.triggers, trigger] })),
  updateTrigger: (trigger) => set((state) => ({ triggers: state.triggers.map((existing) => (existing.id === trigger.id ? trigger : existing)) })),
  removeTrigger: (id) => set((state) => ({ triggers: state.triggers.filter((trigger) => trigger.id !== id) })),
  reorderTriggers: (ids) =>
    set((state) => {
      const byId = new Map(state.triggers.map((trigger) => [trigger.id, trigger]));
      return {
        triggers: ids
          .map((id) => byId.get(id))
          .filter((trigger): trigger is TriggerRecord => trigger !== undefined)
          .map((trigger, order) => ({ ...trigger, order })),
      };
    }),
  setLoading: (isLoading) => set({ isLoading }),
  setError: (error) => set({ error, isLoading: false }),
}));

/** The store's triggers, but only when they are this profile's. */
export function triggersOfProfile(profileId: string): TriggerRecord[] {
  const state = useTriggerStore.getState();
  return state.profileId === profileId ? state.triggers : [];
}
