// The start countdown's seconds, large over the whole screen; pointer input passes through.

import { useRoastingStore } from '../stores/roastingStore';

export function CountdownOverlay() {
  const seconds = useRoastingStore((s) => (s.isCountingDown ? s.countdownSeconds : null));
  if (seconds === null) return null;
  return (
    <div
      data-testid="countdown-overlay"
      className="pointer-events-none fixed inset-0 z-40 flex items-center justify-center text-blue-500/50"
      style={{ fontSize: 'min(50vh, 50vw)', fontFamily: "'SF Mono', 'Cascadia Code', 'Consolas', monospace", lineHeight: 1 }}
    >
      {seconds}
    </div>
  );
}
