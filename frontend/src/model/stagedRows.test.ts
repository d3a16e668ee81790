import { beforeEach, describe, expect, it, vi } from 'vitest';

// The back end's TEMP table as the statements leave it: one text per run,
// appended only onto the block count the call expects.
const table = new Map<string, { blocks: number; text: string }>();
let failNext = 0;
vi.mock('../bindings/database', () => ({
  dbExecute: vi.fn(async (sql: string, params: unknown[]) => {
    if (failNext > 0) {
      failNext--;
      throw new Error('database is locked');
    }
    if (sql.startsWith('CREATE TEMP TABLE')) return { rowsAffected: 0, lastInsertId: 0 };
    if (sql.startsWith('INSERT OR REPLACE INTO temp.recording_rows')) {
      table.set(params[0] as string, { blocks: 1, text: params[1] as string });
      return { rowsAffected: 1, lastInsertId: 0 };
    }
    if (sql.startsWith('UPDATE temp.recording_rows')) {
      const row = table.get(params[1] as string);
      if (!row || row.blocks !== params[2]) return { rowsAffected: 0, lastInsertId: 0 };
      row.text = `${row.text},${params[0] as string}`;
      row.blocks++;
      return { rowsAffected: 1, lastInsertId: 0 };
    }
    if (sql.startsWith('DELETE FROM temp.recording_rows')) {
      table.delete(params[0] as string);
      return { rowsAffected: 1, lastInsertId: 0 };
    }
    throw new Error(`unexpected statement ${sql}`);
  }),
}));

const { stageRecordedRows, stagedRowsOf } = await import('./stagedRows');
const { encodeDataPoints, noteRecordedPoints } = await import('./sessionRecords');
import type { StoredPoint } from './sessionRecords';

const point = (i: number): StoredPoint => ({ timestamp: i * 0.1 + 0.0123, bt: 150 + Math.sin(i), et: i % 97 === 0 ? null : 220 + i / 1000, power: 60 });

// Records points one at a time as the store does, letting the calls finish.
async function record(points: StoredPoint[], from: number, to: number): Promise<void> {
  for (let i = from; i < to; i++) {
    points.push(point(i));
    noteRecordedPoints(points);
    stageRecordedRows(points);
  }
  // The fake answers at once: its calls are done after the microtasks.
  await new Promise((r) => setTimeout(r, 0));
}

// The row as the back end puts it together from the staged text.
function assembled(points: StoredPoint[]): string | null {
  const staged = stagedRowsOf(points);
  if (!staged) return null;
  const [run, blocks, rest] = staged;
  const row = table.get(run);
  return row && row.blocks === blocks ? `[${row.text}${rest}]` : null;
}

beforeEach(() => {
  table.clear();
  failNext = 0;
});

describe('staging a recording\'s rows while it is recorded', () => {
  it.each([
    ['within the first block', 1000],
    ['one block exactly', 1024],
    ['three blocks and a tail', 3 * 1024 + 500],
  ])('puts together the same text as encoding it whole: %s', async (_name, count) => {
    const points: StoredPoint[] = [];
    await record(points, 0, count);
    const expected = encodeDataPoints(points);
    if (count < 1024) expect(stagedRowsOf(points)).toBeNull();
    else expect(assembled(points)).toBe(expected);
    // The copy a save takes holds the same point objects.
    if (count >= 1024) expect(assembled([...points])).toBe(expected);
  });

  it('stages nothing usable for a recording cut back and extended: its text is sent whole', async () => {
    const points: StoredPoint[] = [];
    await record(points, 0, 2100);
    points.length = 1500;
    await record(points, 1500, 3000);
    expect(stagedRowsOf(points)).toBeNull();
  });

  it('a new recording starts its own staging; the old text is dropped', async () => {
    const first: StoredPoint[] = [];
    await record(first, 0, 1100);
    const second: StoredPoint[] = [];
    await record(second, 0, 2100);
    expect(stagedRowsOf(first)).toBeNull();
    expect(assembled(second)).toBe(encodeDataPoints(second));
    expect(table.size).toBe(1);
  });

  it('after a failed call the text is sent whole', async () => {
    const points: StoredPoint[] = [];
    await record(points, 0, 1024);
    failNext = 1;
    await record(points, 1024, 3000);
    expect(stagedRowsOf(points)).toBeNull();
  });

  it('a save before the last block is confirmed sends the rows after the confirmed ones', async () => {
    const points: StoredPoint[] = [];
    await record(points, 0, 2047);
    points.push(point(2047));
    noteRecordedPoints(points);
    stageRecordedRows(points);
    // The second block's call has not finished.
    const staged = stagedRowsOf(points);
    expect(staged?.[1]).toBe(1);
    expect(assembled(points)).toBe(encodeDataPoints(points));
  });
});
