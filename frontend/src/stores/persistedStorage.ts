import { createJSONStorage } from 'zustand/middleware';

// Every persisted store keeps {state, version: 0} under its own key.
export const PERSIST_VERSION = 0;
export const persistedStorage = createJSONStorage(() => localStorage);

/** Whether the store's entry was in local storage when the page loaded (a fresh store has none). */
export function hasSavedEntry(key: string): boolean {
  try {
    return localStorage.getItem(key) !== null;
  } catch {
    return false;
  }
}
