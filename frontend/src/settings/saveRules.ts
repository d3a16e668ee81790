// When a settings change reaches the database row and the hosted service.
import { useEffect, useRef } from 'react';
import { useGeneralSettingsStore, type GeneralSettings } from '../stores/generalSettingsStore';
import { pushSettingsToCloud, saveAndPushSettings } from '../cloud/settingsSync';
import { saveSettingsToDb } from '../stores/settingsPersistence';

export const DEBOUNCE_MS = 500;

/** Rule G: set, then save the row and push, both started at once, failures ignored. */
export function applyGeneral(partial: Partial<GeneralSettings>): void {
  useGeneralSettingsStore.getState().set(partial);
  void saveSettingsToDb().catch(() => {});
  void pushSettingsToCloud().catch(() => {});
}

let settleTimer: ReturnType<typeof setTimeout> | undefined;

/**
 * For values that are dragged (sliders, colour pickers): set at once, so the
 * screens follow the drag, then save and push once, when the value has
 * rested DEBOUNCE_MS.
 */
export function applySettled(partial: Partial<GeneralSettings>): void {
  useGeneralSettingsStore.getState().set(partial);
  clearTimeout(settleTimer);
  settleTimer = setTimeout(() => {
    settleTimer = undefined;
    saveAndPushSettings();
  }, DEBOUNCE_MS);
}

/** Rule L: set only; the row and the cloud follow with the next save of another kind. */
export function applyLocal(partial: Partial<GeneralSettings>): void {
  useGeneralSettingsStore.getState().set(partial);
}

type Subscribable = { subscribe: (listener: () => void) => () => void };

/**
 * Rule D: while the section is shown, a change of the watched stores saves
 * and pushes 500 ms after the last one. A save still pending when the section
 * is left is done at once, so the change is not left behind.
 */
export function useDebouncedSave(stores: Subscribable[]): void {
  const watched = useRef(stores);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const flush = () => {
      timer = undefined;
      saveAndPushSettings();
    };
    const unsubscribes = watched.current.map((store) =>
      store.subscribe(() => {
        clearTimeout(timer);
        timer = setTimeout(flush, DEBOUNCE_MS);
      }),
    );
    return () => {
      for (const unsubscribe of unsubscribes) unsubscribe();
      if (timer !== undefined) {
        clearTimeout(timer);
        flush();
      }
    };
  }, []);
}
