import { useEffect } from 'react';

const TABLET = /iPad|Macintosh.*Mobile/i;

/** On tablets only: keeps the screen awake while the application runs. */
export function useWakeLock(): void {
  useEffect(() => {
    if (!TABLET.test(navigator.userAgent) || !('wakeLock' in navigator)) return;
    let lock: WakeLockSentinel | null = null;
    let ended = false;
    const request = () => {
      navigator.wakeLock.request('screen').then(
        (sentinel) => {
          if (ended) void sentinel.release().catch(() => {});
          else lock = sentinel;
        },
        () => {
          // Refused (battery saver, hidden page): the screen may dim as usual.
        },
      );
    };
    const onVisible = () => {
      if (document.visibilityState === 'visible') request();
    };
    request();
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      ended = true;
      document.removeEventListener('visibilitychange', onVisible);
      void lock?.release().catch(() => {});
    };
  }, []);
}
