// Roast times as text, and the axis settings' "mm:ss" texts as seconds.

/** m:ss, or mm:ss with padMinutes; a leading "-" for negative times. */
export function formatClock(seconds: number, padMinutes = false): string {
  const negative = seconds < 0;
  const whole = Math.floor(Math.abs(seconds));
  const m = Math.floor(whole / 60);
  const s = whole % 60;
  return `${negative ? '-' : ''}${padMinutes ? String(m).padStart(2, '0') : m}:${String(s).padStart(2, '0')}`;
}

/** m:ss to the nearest second and never below 0:00: the form of times an editor takes in whole seconds. */
export const formatRoundedClock = (seconds: number): string => formatClock(Math.max(0, Math.round(seconds)));

/** "16:00" → 960, "-0:05" → −5; unreadable text → 0. */
export function parseClockText(text: string): number {
  const match = /^\s*(-)?(\d+):(\d{1,2})\s*$/.exec(text ?? '');
  if (!match) return 0;
  const value = Number(match[2]) * 60 + Number(match[3]);
  return match[1] ? -value : value;
}
