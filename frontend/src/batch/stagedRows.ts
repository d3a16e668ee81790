// A long recording's rows go to the back end block by block while it is
// recorded, into a TEMP table of the database connection (memory of this
// run, never the stored file), so that Save sends only the rows after the
// last staged block and the row is put together there. Sending a
// megabyte-sized call at once took most of a live save's time.
//
// The staged text is used only while it is exactly the recording's first
// blocks (the same point objects, as the block encoding checks); otherwise,
// or when the back end has not got it (a failed call, a new connection), the
// save sends the whole text as before.
//
// Only a recording stages (standby points never become a roast), and a run's
// text lives no longer than its roast needs it: it is dropped once the save
// has written the row, and when its session leaves the recording store
// (discarded, or another recording begun).
import { dbExecute, type SqlStatement } from '../bindings/database';
import { blockText, ROW_BLOCK, rowsText, type StoredPoint } from '../model/sessionRecords';
import { useRoastingStore } from '../stores/roastingStore';

const CREATE_SQL = 'CREATE TEMP TABLE IF NOT EXISTS recording_rows (run TEXT PRIMARY KEY, blocks INTEGER NOT NULL, text TEXT NOT NULL)';
const START_SQL = 'INSERT OR REPLACE INTO temp.recording_rows (run, blocks, text) VALUES (?1, 1, ?2)';
// Appends only onto the block count expected, so a lost or reordered call cannot leave a wrong text.
const APPEND_SQL = "UPDATE temp.recording_rows SET text = text || ',' || ?1, blocks = blocks + 1 WHERE run = ?2 AND blocks = ?3";
const DROP_SQL = 'DELETE FROM temp.recording_rows WHERE run = ?1';

/** The row's points from the staged text (?1 run, ?2 blocks) and the rest of the rows (?3). */
export const STAGED_POINTS_SQL = "(SELECT '[' || text || ?3 || ']' FROM temp.recording_rows WHERE run = ?1 AND blocks = ?2)";

interface Run {
  id: string;
  session: string;
  // First and last point of every block sent, in order.
  firsts: StoredPoint[];
  lasts: StoredPoint[];
  // Blocks the back end has confirmed.
  staged: number;
  broken: boolean;
  // Calls go one after the other: each append expects the one before it.
  queue: Promise<void>;
}

let run: Run | null = null;

function send(current: Run, statements: SqlStatement[], block: number): void {
  current.queue = current.queue.then(async () => {
    if (current.broken) return;
    try {
      let changed = 0;
      for (const { sql, params } of statements) changed = (await dbExecute(sql, params)).rowsAffected;
      if (changed !== 1) throw new Error('staged rows out of step');
      current.staged = block + 1;
    } catch {
      // The text is of no use now: the save sends it whole.
      current.broken = true;
      await dbExecute(DROP_SQL, [current.id]).catch(() => {});
    }
  });
}

// Still ends the blocks sent with the same point: a recording cut back below
// them (a replay seek) has lost them.
function follows(current: Run, points: readonly StoredPoint[]): boolean {
  const sent = current.firsts.length;
  return sent === 0 || (points.length >= sent * ROW_BLOCK && current.lasts[sent - 1] === points[sent * ROW_BLOCK - 1]);
}

/** Stages every whole block of a session's recorded points not yet sent. */
export function stageRecordedRows(session: string, points: readonly StoredPoint[]): void {
  // Another session, or the recording begun again from another first point.
  if (run && (run.session !== session || (run.firsts.length > 0 && run.firsts[0] !== points[0]))) dropRun();
  if (!run) run = { id: crypto.randomUUID(), session, firsts: [], lasts: [], staged: 0, broken: false, queue: Promise.resolve() };
  const current = run;
  if (current.broken) return;
  if (!follows(current, points)) {
    // This recording saves its text whole.
    breakRun(current);
    return;
  }
  for (let block = current.firsts.length; block < Math.floor(points.length / ROW_BLOCK); block++) {
    const start = block * ROW_BLOCK;
    const text = blockText(points, start);
    current.firsts.push(points[start]);
    current.lasts.push(points[start + ROW_BLOCK - 1]);
    if (block === 0) {
      send(current, [{ sql: CREATE_SQL, params: [] }, { sql: START_SQL, params: [current.id, text] }], block);
    } else {
      send(current, [{ sql: APPEND_SQL, params: [text, current.id, block] }], block);
    }
  }
}

// No more calls for this run; its text goes once the calls sent are done.
function breakRun(current: Run): void {
  if (current.broken) return;
  current.broken = true;
  if (current.firsts.length > 0) void current.queue.then(() => dbExecute(DROP_SQL, [current.id])).catch(() => {});
}

function dropRun(): void {
  if (run) breakRun(run);
  run = null;
}

/** Drops the rows staged for a session whose roast is stored. */
export function dropStagedRows(session: string): void {
  if (run?.session === session) dropRun();
}

/**
 * Stages the current recording's rows as the store records them, for as long
 * as the page lives; answers the unsubscribe.
 */
export function stageRowsWhileRecording(): () => void {
  return useRoastingStore.subscribe((state) => {
    const session = state.currentSession?.id;
    if (run && run.session !== session) dropRun();
    if (state.isRoasting && session) stageRecordedRows(session, state.dataPoints);
  });
}

/**
 * The parameters of STAGED_POINTS_SQL for `points` when the back end holds
 * their first blocks, else null (the whole text must be sent).
 */
export function stagedRowsOf(points: readonly StoredPoint[]): [string, number, string] | null {
  const current = run;
  if (!current || current.broken || current.staged === 0) return null;
  const blocks = current.staged;
  if (points.length < blocks * ROW_BLOCK) return null;
  for (let b = 0; b < blocks; b++) {
    if (current.firsts[b] !== points[b * ROW_BLOCK] || current.lasts[b] !== points[b * ROW_BLOCK + ROW_BLOCK - 1]) return null;
  }
  const rest = points.length > blocks * ROW_BLOCK ? `,${rowsText(points, blocks * ROW_BLOCK, points.length)}` : '';
  return [current.id, blocks, rest];
}
