import '../i18n';
import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

// The back end's database connection as these statements leave it: the TEMP
// table of staged rows (one text per run, appended only onto the block count
// the call expects) and the roast_sessions rows. A batch is one transaction.
const db = vi.hoisted(() => {
  const temp = new Map<string, { blocks: number; text: string }>();
  const rows = new Map<string, Record<string, unknown>>();
  const state = { temp, rows, failNext: 0, failBatches: 0, batches: [] as { sql: string; params: unknown[] }[][] };
  const done = (rowsAffected: number) => ({ rowsAffected, lastInsertId: 0 });
  const execute = (sql: string, p: unknown[]) => {
    if (sql.startsWith('CREATE TEMP TABLE IF NOT EXISTS recording_rows')) return done(0);
    if (sql.startsWith('INSERT OR REPLACE INTO temp.recording_rows')) {
      temp.set(p[0] as string, { blocks: 1, text: p[1] as string });
      return done(1);
    }
    if (sql.startsWith('UPDATE temp.recording_rows')) {
      const row = temp.get(p[1] as string);
      if (!row || row.blocks !== p[2]) return done(0);
      row.text = `${row.text},${p[0] as string}`;
      row.blocks++;
      return done(1);
    }
    if (sql.startsWith('DELETE FROM temp.recording_rows')) return done(temp.delete(p[0] as string) ? 1 : 0);
    if (sql.startsWith('INSERT OR IGNORE INTO roast_sessions')) {
      if (rows.has(p[0] as string)) return done(0);
      rows.set(p[0] as string, { id: p[0] });
      return done(1);
    }
    if (sql.startsWith('UPDATE roast_sessions SET data_points_json = ?1')) {
      const row = rows.get(p[4] as string);
      if (!row) return done(0);
      row.data_points_json = p[0];
      return done(1);
    }
    // The points put together from the staged text: only while it holds the blocks expected.
    if (sql.startsWith('UPDATE roast_sessions SET data_points_json = (SELECT')) {
      const staged = temp.get(p[0] as string);
      const row = rows.get(p[6] as string);
      if (!row || !staged || staged.blocks !== p[1]) return done(0);
      row.data_points_json = `[${staged.text}${p[2] as string}]`;
      return done(1);
    }
    if (sql.startsWith('UPDATE roast_sessions SET events_json')) return done(rows.has(p[2] as string) ? 1 : 0);
    if (sql.startsWith('UPDATE roast_sessions SET pending_sync')) return done(rows.has(p[0] as string) ? 1 : 0);
    throw new Error(`no such statement: ${sql}`);
  };
  return { ...state, execute };
});
vi.mock('../bindings/database', () => ({
  dbExecute: vi.fn(async (sql: string, params: unknown[]) => {
    if (db.failNext > 0) {
      db.failNext--;
      throw new Error('database is locked');
    }
    return db.execute(sql, params);
  }),
  dbExecuteBatch: vi.fn(async (statements: { sql: string; params: unknown[] }[]) => {
    db.batches.push(statements);
    if (db.failBatches > 0) {
      db.failBatches--;
      throw new Error('disk I/O error');
    }
    const temp = new Map([...db.temp].map(([k, v]) => [k, { ...v }]));
    const rows = new Map([...db.rows].map(([k, v]) => [k, { ...v }]));
    try {
      return statements.map((s) => db.execute(s.sql, s.params));
    } catch (failure) {
      db.temp.clear();
      db.rows.clear();
      for (const [k, v] of temp) db.temp.set(k, v);
      for (const [k, v] of rows) db.rows.set(k, v);
      throw failure;
    }
  }),
}));
vi.mock('../bindings/session', () => {
  let next = 0;
  return {
    sessionStart: vi.fn(async () => ({ sessionId: `session-${++next}`, startTime: '2026-03-05T10:00:00.000Z' })),
    sessionStop: vi.fn(async () => null),
    sessionDelete: vi.fn(async (id: string) => {
      db.rows.delete(id);
      return null;
    }),
  };
});
vi.mock('../bindings/replay', () => ({ replayStop: vi.fn(async () => null) }));
vi.mock('../cloudClient/cloudClient', () => ({
  // Nobody signed in: a save pushes nothing.
  cloudClient: {
    auth: {
      onAuthStateChange: () => ({ data: { subscription: { unsubscribe() {} } } }),
      getSession: async () => ({ data: { session: null } }),
      refreshSession: async () => ({ data: { session: null }, error: null }),
    },
  },
  SESSION_STORAGE_KEY: 'sb-test-auth-token',
}));

const { stageRecordedRows, stagedRowsOf, stageRowsWhileRecording } = await import('./stagedRows');
const { encodeDataPoints, noteRecordedPoints, rowsText } = await import('../model/sessionRecords');
const { useRoastingStore } = await import('../stores/roastingStore');
const { useRoastingPage } = await import('../roasting/useRoastingPage');
const { ToastProvider } = await import('../controls/ToastProvider');
import type { StoredPoint } from '../model/sessionRecords';
import type { RecordedPoint } from '../model/roastRecords';

const point = (i: number): RecordedPoint => ({ sessionId: '', timestamp: i * 0.1 + 0.0123, bt: 150 + Math.sin(i), et: i % 97 === 0 ? null : 220 + i / 1000, ror: 3, power: 60 });
const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

beforeEach(() => {
  db.temp.clear();
  db.rows.clear();
  db.batches.length = 0;
  db.failNext = 0;
  db.failBatches = 0;
});

describe('staging a recording\'s rows while it is recorded', () => {
  // Records points one at a time as the store does, letting the calls finish.
  async function record(points: StoredPoint[], from: number, to: number, session = 'a'): Promise<void> {
    for (let i = from; i < to; i++) {
      points.push(point(i));
      noteRecordedPoints(points);
      stageRecordedRows(session, points);
    }
    // The fake answers at once: its calls are done after the microtasks.
    await new Promise((r) => setTimeout(r, 0));
  }

  // The row as the back end puts it together from the staged text.
  function assembled(points: StoredPoint[]): string | null {
    const staged = stagedRowsOf(points);
    if (!staged) return null;
    const [run, blocks, rest] = staged;
    const row = db.temp.get(run);
    return row && row.blocks === blocks ? `[${row.text}${rest}]` : null;
  }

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
    expect(db.temp.size).toBe(0);
  });

  it('a new recording starts its own staging; the old text is dropped', async () => {
    const first: StoredPoint[] = [];
    await record(first, 0, 1100, 'a');
    const second: StoredPoint[] = [];
    await record(second, 0, 2100, 'b');
    expect(stagedRowsOf(first)).toBeNull();
    expect(assembled(second)).toBe(encodeDataPoints(second));
    expect(db.temp.size).toBe(1);
  });

  it('after a failed call the text is sent whole, and what was staged is dropped', async () => {
    const points: StoredPoint[] = [];
    await record(points, 0, 1024);
    db.failNext = 1;
    await record(points, 1024, 3000);
    expect(stagedRowsOf(points)).toBeNull();
    expect(db.temp.size).toBe(0);
  });

  it('a save before the last block is confirmed sends the rows after the confirmed ones', async () => {
    const points: StoredPoint[] = [];
    await record(points, 0, 2047);
    points.push(point(2047));
    noteRecordedPoints(points);
    stageRecordedRows('a', points);
    // The second block's call has not finished.
    const staged = stagedRowsOf(points);
    expect(staged?.[1]).toBe(1);
    expect(assembled(points)).toBe(encodeDataPoints(points));
  });
});

describe('staged rows from record to Save or Discard, on the live page', () => {
  let stopStaging: () => void;
  beforeAll(() => {
    stopStaging = stageRowsWhileRecording();
  });
  afterAll(() => stopStaging());
  beforeEach(() => useRoastingStore.getState().reset());

  const wrapper = ({ children }: { children: ReactNode }) => <ToastProvider>{children}</ToastProvider>;
  const livePage = () => renderHook(() => useRoastingPage(), { wrapper }).result;
  type Page = ReturnType<typeof livePage>;

  function addPoints(from: number, to: number): void {
    for (let i = from; i < to; i++) useRoastingStore.getState().addDataPoint(point(i));
  }
  // Record pressed, `count` points, Stop: the save dialog holds the roast.
  async function recordRoast(page: Page, count: number, countdownPoints = 0): Promise<RecordedPoint[]> {
    if (countdownPoints > 0) {
      useRoastingStore.getState().startCountdown(5);
      addPoints(0, countdownPoints);
    }
    await act(() => page.current.handleRecordStart());
    addPoints(countdownPoints, count);
    await settle();
    await act(() => page.current.handleRecordStop());
    const points = page.current.dialog?.recording.points;
    if (!points) throw new Error('no save dialog');
    return points;
  }
  const stored = () => db.rows.get(useRoastingStore.getState().currentSession?.id ?? '')?.data_points_json;
  const sentStaged = () => db.batches.at(-1)?.[1].sql.includes('temp.recording_rows');

  it.each<[string, () => void, () => void]>([
    ['standby', () => useRoastingStore.getState().startStandby(), () => useRoastingStore.getState().stopStandby()],
    ['a countdown cancelled', () => useRoastingStore.getState().startCountdown(5), () => useRoastingStore.getState().cancelCountdown()],
  ])('stages nothing from points that are not a recording: %s', async (_name, enter, leave) => {
    enter();
    addPoints(0, 2100);
    leave();
    await settle();
    expect(db.temp.size).toBe(0);
  });

  it.each<[string, (page: Page) => Promise<void>]>([
    ['Save', (page) => act(() => page.current.handleSave({ name: 'Kenya' }))],
    ['Discard', (page) => act(() => page.current.handleDiscard())],
  ])('drops the staged rows after %s; the next recording stages and saves the same row', async (action, finish) => {
    const page = livePage();
    const first = await recordRoast(page, 2500);
    expect(db.temp.size).toBe(1);
    await finish(page);
    await settle();
    if (action === 'Save') {
      expect(sentStaged()).toBe(true);
      expect(stored()).toBe(`[${rowsText(first, 0, first.length)}]`);
    }
    expect(page.current.dialog).toBeNull();
    expect(db.temp.size).toBe(0);

    // Begun after a countdown: its points are the recording's too.
    const second = await recordRoast(page, 3 * 1024 + 100, 1100);
    expect(second).toHaveLength(3 * 1024 + 100);
    await act(() => page.current.handleSave({ name: 'Next' }));
    await settle();
    expect(sentStaged()).toBe(true);
    expect(stored()).toBe(`[${rowsText(second, 0, second.length)}]`);
    expect(db.temp.size).toBe(0);
  });

  it('keeps the staged rows when the row could not be written, and stores from them on the second Save', async () => {
    const page = livePage();
    const points = await recordRoast(page, 2500);
    db.failBatches = 2;
    await act(() => page.current.handleSave({ name: 'Kenya' }));
    expect(page.current.dialog?.error).toBeTruthy();
    await settle();
    expect(db.temp.size).toBe(1);
    await act(() => page.current.handleSave({ name: 'Kenya' }));
    await settle();
    expect(sentStaged()).toBe(true);
    expect(stored()).toBe(`[${rowsText(points, 0, points.length)}]`);
    expect(db.temp.size).toBe(0);
  });
});
