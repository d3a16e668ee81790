// What the setpoint scheduler and the trigger engine follow: the profile
// loaded for the roast and the state of its run. In memory only.

import { create } from 'zustand';
import type { SetpointCurves } from '../model/interpolateSetpoint';
import type { TriggerRecord } from '../model/triggerRecord';

/** The loaded profile as the engines and the roasting screen need it. */
export interface LoadedProfile {
  id: string;
  name: string;
  setpoints: SetpointCurves;
  [key: string]: unknown;
}

interface AutomationState {
  loadedProfile: LoadedProfile | null;
  loadedSetpoints: SetpointCurves | null;
  loadedTriggers: TriggerRecord[];
  isSetpointSchedulerActive: boolean;
  isTriggerEngineActive: boolean;
  firedTriggerIds: Set<string>;
  disabledTriggerIds: Set<string>;
  lastSetpointSendTime: number;
  lastSentValues: Record<string, number>;
  /** Raised whenever a run starts afresh, so the scheduler drops its writes in flight from the last one. */
  runId: number;
  loadProfile(profile: LoadedProfile, setpoints: SetpointCurves, triggers: TriggerRecord[]): void;
  unloadProfile(): void;
  setSchedulerActive(active: boolean): void;
  setEngineActive(active: boolean): void;
  markTriggerFired(id: string): void;
  /** A replay taken back before these triggers fired: they may fire again. */
  unmarkTriggersFired(ids: string[]): void;
  toggleTriggerDisabled(id: string): void;
  resetFiredTriggers(): void;
  setLastSendTime(t: number): void;
  setLastSentValue(category: string, value: number): void;
  setLastSentValues(values: Record<string, number>): void;
}

const initial = {
  loadedProfile: null,
  loadedSetpoints: null,
  loadedTriggers: [] as TriggerRecord[],
  isSetpointSchedulerActive: false,
  isTriggerEngineActive: false,
  firedTriggerIds: new Set<string>(),
  disabledTriggerIds: new Set<string>(),
  lastSetpointSendTime: 0,
  lastSentValues: {} as Record<string, number>,
};

export const useAutomationStore = create<AutomationState>()((set) => ({
  ...initial,
  runId: 0,
  loadProfile: (profile, setpoints, triggers) =>
    set((state) => ({
      loadedProfile: profile,
      loadedSetpoints: setpoints,
      // A trigger whose row could not be read is never run.
      loadedTriggers: triggers.filter((trigger) => trigger.enabled === true && !trigger.readError),
      isSetpointSchedulerActive: true,
      isTriggerEngineActive: true,
      firedTriggerIds: new Set(),
      disabledTriggerIds: new Set(),
      lastSetpointSendTime: 0,
      lastSentValues: {},
      runId: state.runId + 1,
    })),
  unloadProfile: () => set((state) => ({ ...initial, firedTriggerIds: new Set(), disabledTriggerIds: new Set(), lastSentValues: {}, runId: state.runId + 1 })),
  setSchedulerActive: (active) => set({ isSetpointSchedulerActive: active }),
  setEngineActive: (active) => set({ isTriggerEngineActive: active }),
  markTriggerFired: (id) => set((state) => ({ firedTriggerIds: new Set(state.firedTriggerIds).add(id) })),
  unmarkTriggersFired: (ids) =>
    set((state) => {
      const fired = new Set(state.firedTriggerIds);
      for (const id of ids) fired.delete(id);
      return { firedTriggerIds: fired };
    }),
  toggleTriggerDisabled: (id) =>
    set((state) => {
      const disabled = new Set(state.disabledTriggerIds);
      if (!disabled.delete(id)) disabled.add(id);
      return { disabledTriggerIds: disabled };
    }),
  resetFiredTriggers: () =>
    set((state) => ({
      firedTriggerIds: new Set(),
      disabledTriggerIds: new Set(),
      lastSetpointSendTime: 0,
      lastSentValues: {},
      runId: state.runId + 1,
    })),
  setLastSendTime: (t) => set({ lastSetpointSendTime: t }),
  setLastSentValue: (category, value) => set((state) => ({ lastSentValues: { ...state.lastSentValues, [category]: value } })),
  setLastSentValues: (values) => set({ lastSentValues: values }),
}));
