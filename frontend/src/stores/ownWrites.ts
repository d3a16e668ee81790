// Controller writes of ours that the recording keeps as control events. The
// controller reports a written set value back in its live data, and the
// live-data hook would record that echo a second time as a change made at
// the roaster; it asks here first. In memory only.
//
// A note is keyed by the type code of the control event its writer records,
// the one thing the write and its echo share: a burner write reports back
// under burner_set. One note per type, the latest write's value: a write that
// did not happen withdraws its note, so it cannot swallow a real change at the
// roaster to that value.

// Long enough for the write's acknowledgement and a few slow polls.
const ECHO_WINDOW_MS = 10_000;
// The reported value may differ by the register's rounding.
const ECHO_TOLERANCE = 0.5;

interface OwnWrite {
  value: number;
  at: number;
  id: number;
}

/** The note of one write, for withdrawing it; null when the write left none. */
export type OwnWriteNote = { type: number; id: number } | null;

const notes = new Map<number, OwnWrite>();
let lastId = 0;

/**
 * Notes a write that its writer records as a control event of `type`, before
 * the write is made (the echo may arrive before the acknowledgement). A newer
 * write of the same type replaces the note; an unknown type (below 0) leaves none.
 */
export function noteOwnWrite(type: number, value: number, now = Date.now()): OwnWriteNote {
  if (type < 0) return null;
  lastId += 1;
  notes.set(type, { value, at: now, id: lastId });
  return { type, id: lastId };
}

/** The write did not happen: its note goes, unless a newer write has replaced it. */
export function withdrawOwnWrite(note: OwnWriteNote): void {
  if (note && notes.get(note.type)?.id === note.id) notes.delete(note.type);
}

/** Whether a reported change of a control of `type` to `value` is the echo of a recent write of ours; an echo is taken once. */
export function takeOwnWriteEcho(type: number, value: number, now = Date.now()): boolean {
  const note = notes.get(type);
  if (!note) return false;
  if (now - note.at > ECHO_WINDOW_MS) {
    notes.delete(type);
    return false;
  }
  if (Math.abs(note.value - value) > ECHO_TOLERANCE) return false;
  notes.delete(type);
  return true;
}
