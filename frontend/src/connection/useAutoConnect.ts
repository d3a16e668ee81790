import { useEffect } from 'react';
import { isInShell } from '../bridge';
import { startAutoConnect } from './autoConnect';

// One auto-connect for the whole interface, however often the root renders.
let started = false;

/** Mounted once at the application root: keeps the active roaster connected. */
export function useAutoConnect(): void {
  useEffect(() => {
    if (!isInShell() || started) return;
    started = true;
    const stop = startAutoConnect();
    return () => {
      stop();
      started = false;
    };
  }, []);
}
