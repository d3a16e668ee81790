// Controller writes of ours that the recording keeps as control events. The
// controller reports a written set value back in its live data, and the
// live-data hook would record that echo a second time as a change made at
// the roaster; it asks here first. In memory only.
//
// A note is kept per write, under the type code of the control event its
// writer records (a burner write reports back under burner_set), so writers
// of one control in flight together each find their own echo. An echo takes
// the note of its value and marks it: the controller has shown the value, so
// the writer records the write whatever its answer then says. A write that did
// not happen withdraws its own note, so it cannot swallow a real change at the
// roaster to that value. A reading that already shows a noted value, without
// a change to it, spends the note: no echo of it will come.

// Long enough for the write's acknowledgement and a few slow polls.
const ECHO_WINDOW_MS = 10_000;
// The reported value may differ by the register's rounding.
const ECHO_TOLERANCE = 0.5;

interface OwnWrite {
  readonly type: number;
  readonly value: number;
  readonly at: number;
  echoed: boolean;
}

/** The note of one write; null when the write left none. */
export type OwnWriteNote = OwnWrite | null;

// Notes still waiting for their echo, oldest first.
const notes = new Set<OwnWrite>();

/** The waiting notes of `type` at `value`, oldest first; notes past the window go. */
function notesAt(type: number, value: number, now: number): OwnWrite[] {
  const found: OwnWrite[] = [];
  for (const note of notes) {
    if (now - note.at > ECHO_WINDOW_MS) notes.delete(note);
    else if (note.type === type && Math.abs(note.value - value) <= ECHO_TOLERANCE) found.push(note);
  }
  return found;
}

/**
 * Notes a write that its writer records as a control event of `type`, before
 * the write is made (the echo may arrive before the acknowledgement). A retry
 * passes the note of its earlier attempt, which it replaces; an unknown type
 * (below 0) leaves none.
 */
export function noteOwnWrite(type: number, value: number, replacing: OwnWriteNote = null): OwnWriteNote {
  if (replacing) notes.delete(replacing);
  if (type < 0) return null;
  const note: OwnWrite = { type, value, at: Date.now(), echoed: false };
  notes.add(note);
  return note;
}

/**
 * The write was not written: its note goes. Returns whether an echo had
 * already shown its value at the controller, so that it is recorded still.
 */
export function withdrawOwnWrite(note: OwnWriteNote): boolean {
  if (!note) return false;
  notes.delete(note);
  return note.echoed;
}

/** Whether a reported change of a control of `type` to `value` is the echo of a recent write of ours; the newest write of that value takes it, once. */
export function takeOwnWriteEcho(type: number, value: number, now = Date.now()): boolean {
  const note = notesAt(type, value, now).at(-1);
  if (!note) return false;
  notes.delete(note);
  note.echoed = true;
  return true;
}

/** A reading shows `value` for `type` without changing to it (steady, or a new baseline): the notes of that value are spent. */
export function spendOwnWrites(type: number, value: number, now = Date.now()): void {
  for (const note of notesAt(type, value, now)) notes.delete(note);
}
