// Controller writes of ours that the recording keeps as control events. The
// controller reports a written set value back in its live data, and the
// live-data hook would record that echo a second time as a change made at
// the roaster; it asks here first. In memory only.

// Long enough for the write's acknowledgement and a few slow polls.
const ECHO_WINDOW_MS = 10_000;
// The reported value may differ by the register's rounding.
const ECHO_TOLERANCE = 0.5;

interface OwnWrite {
  key: string;
  value: number;
  at: number;
}

let writes: OwnWrite[] = [];

function prune(now: number): void {
  writes = writes.filter((write) => now - write.at <= ECHO_WINDOW_MS);
}

/** A write to the command `key` (its id, also its live-data key) that its writer records as a control event. */
export function noteOwnWrite(key: string, value: number, now = Date.now()): void {
  prune(now);
  writes.push({ key, value, at: now });
}

/** Whether a reported change of `key` to `value` is the echo of a recent write of ours; an echo is taken once. */
export function takeOwnWriteEcho(key: string, value: number, now = Date.now()): boolean {
  prune(now);
  const index = writes.findIndex((write) => write.key === key && Math.abs(write.value - value) <= ECHO_TOLERANCE);
  if (index < 0) return false;
  writes.splice(index, 1);
  return true;
}
