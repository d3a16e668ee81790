// Roast events of the current recording and the detection settings.
// Only `settings` is persisted; the events live for one standby trace or
// recording.

import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import {
  createDetectionState,
  DEFAULT_DETECTION_SETTINGS,
  detectEvents,
  rearmDetector,
  type AutoDetectSwitches,
  type DetectionPoint,
  type DetectionSettings,
} from '../model/eventDetection';
import type { RoastEvent, RoastEventType } from '../model/roastRecords';

export type EventSettings = DetectionSettings;
export const DEFAULT_EVENT_SETTINGS = DEFAULT_DETECTION_SETTINGS;

export interface EventState {
  settings: EventSettings;
  updateSettings(partial: Partial<EventSettings>): void;
  updateAutoDetect(partial: Partial<AutoDetectSwitches>): void;
  resetSettings(): void;

  events: RoastEvent[];
  addEvent(event: RoastEvent): void;
  removeEvent(id: string): void;
  hasEvent(type: RoastEventType): boolean;
  getEvent(type: RoastEventType): RoastEvent | undefined;
  clearEvents(): void;
  resetDetection(): void;
}

// One detection state for the whole interface, shared by live recording and replay.
let detection = createDetectionState();

export const useEventStore = create<EventState>()(
  persist(
    (set, get) => ({
      settings: DEFAULT_EVENT_SETTINGS,
      updateSettings(partial) {
        set((s) => ({ settings: { ...s.settings, ...partial } }));
      },
      updateAutoDetect(partial) {
        set((s) => ({ settings: { ...s.settings, autoDetect: { ...s.settings.autoDetect, ...partial } } }));
      },
      resetSettings() {
        set({ settings: DEFAULT_EVENT_SETTINGS });
      },

      events: [],
      addEvent(event) {
        if (get().hasEvent(event.type)) return;
        set((s) => ({ events: [...s.events, event] }));
      },
      removeEvent(id) {
        const removed = get().events.find((e) => e.id === id);
        if (!removed) return;
        if (removed.auto) rearmDetector(detection, removed.type);
        set((s) => ({ events: s.events.filter((e) => e.id !== id) }));
      },
      hasEvent(type) {
        return get().events.some((e) => e.type === type);
      },
      getEvent(type) {
        return get().events.find((e) => e.type === type);
      },
      clearEvents() {
        set({ events: [] });
      },
      resetDetection() {
        detection = createDetectionState();
      },
    }),
    {
      name: 'brimvale-event-settings',
      version: 0,
      partialize: (s) => ({ settings: s.settings }),
      // Saved settings over the defaults, saved switches over the default switches.
      merge: (saved, current) => {
        const stored = (saved as { settings?: Partial<EventSettings> } | undefined)?.settings;
        if (!stored || typeof stored !== 'object') return current;
        return {
          ...current,
          settings: {
            ...DEFAULT_EVENT_SETTINGS,
            ...stored,
            autoDetect: { ...DEFAULT_EVENT_SETTINGS.autoDetect, ...(stored.autoDetect ?? {}) },
          },
        };
      },
    },
  ),
);

/** Runs automatic detection on one recorded point with the current settings. */
export function detectRoastEvents(point: DetectionPoint): void {
  const store = useEventStore.getState();
  detectEvents(detection, point, store.settings, store);
}

export function resetDetection(): void {
  useEventStore.getState().resetDetection();
}
