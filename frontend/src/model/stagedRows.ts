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
import { dbExecute, type SqlStatement } from '../bindings/database';
import { blockText, ROW_BLOCK, rowsText, type StoredPoint } from './sessionRecords';

const CREATE_SQL = 'CREATE TEMP TABLE IF NOT EXISTS recording_rows (run TEXT PRIMARY KEY, blocks INTEGER NOT NULL, text TEXT NOT NULL)';
const START_SQL = 'INSERT OR REPLACE INTO temp.recording_rows (run, blocks, text) VALUES (?1, 1, ?2)';
// Appends only onto the block count expected, so a lost or reordered call cannot leave a wrong text.
const APPEND_SQL = "UPDATE temp.recording_rows SET text = text || ',' || ?1, blocks = blocks + 1 WHERE run = ?2 AND blocks = ?3";
const DROP_SQL = 'DELETE FROM temp.recording_rows WHERE run = ?1';

/** The row's points from the staged text (?1 run, ?2 blocks) and the rest of the rows (?3). */
export const STAGED_POINTS_SQL = "(SELECT '[' || text || ?3 || ']' FROM temp.recording_rows WHERE run = ?1 AND blocks = ?2)";

interface Run {
  id: string;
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
      current.broken = true;
    }
  });
}

/** Called as points are recorded, after the block encoding: stages each whole block. */
export function stageRecordedRows(points: readonly StoredPoint[]): void {
  if (points.length === 0 || points.length % ROW_BLOCK !== 0) return;
  const block = points.length / ROW_BLOCK - 1;
  const start = block * ROW_BLOCK;
  const text = blockText(points, start);
  const follows = run !== null && !run.broken && run.firsts.length === block && run.firsts[0] === points[0] && run.lasts[block - 1] === points[start - 1];
  if (block > 0 && !follows) {
    // Cut back or begun elsewhere: this recording saves its text whole.
    dropRun();
    return;
  }
  if (block === 0) {
    dropRun();
    run = { id: crypto.randomUUID(), firsts: [], lasts: [], staged: 0, broken: false, queue: Promise.resolve() };
  }
  const current = run as Run;
  current.firsts.push(points[start]);
  current.lasts.push(points[start + ROW_BLOCK - 1]);
  if (block === 0) {
    send(current, [{ sql: CREATE_SQL, params: [] }, { sql: START_SQL, params: [current.id, text] }], block);
  } else {
    send(current, [{ sql: APPEND_SQL, params: [text, current.id, block] }], block);
  }
}

function dropRun(): void {
  const old = run;
  run = null;
  if (old && old.firsts.length > 0) {
    old.broken = true;
    void old.queue.then(() => dbExecute(DROP_SQL, [old.id])).catch(() => {});
  }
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
