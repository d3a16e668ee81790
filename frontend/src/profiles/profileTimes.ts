// Roast times as the profile editors take them, and the expected end weight.

/** One or two digits, ":", two digits → seconds (the seconds may exceed 59 here); else undefined. */
export function parseClock(text: string): number | undefined {
  const match = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  return match ? Number(match[1]) * 60 + Number(match[2]) : undefined;
}

/** Expected end weight from start weight and loss in percent, to two decimals. */
export function expectedEndWeight(start: number | undefined, lossPercent: number | undefined): number | undefined {
  if (start === undefined || lossPercent === undefined || !Number.isFinite(start) || !Number.isFinite(lossPercent)) return undefined;
  return Math.round(start * (1 - lossPercent / 100) * 100) / 100;
}
