import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls: { cmd: string; args: unknown[] }[] = [];
let failBatch = false;
let failStop = false;
// What the back end answers to a batch of three statements: rows changed by each.
let batchAnswers: Array<number[] | Error> = [];
vi.mock('../bindings/database', () => ({
  dbExecuteBatch: vi.fn(async (statements: unknown) => {
    calls.push({ cmd: 'batch', args: [statements] });
    if (failBatch) throw new Error('disk I/O error');
    const answer = batchAnswers.shift() ?? [1, 1, 1];
    if (answer instanceof Error) throw answer;
    return answer.map((rowsAffected) => ({ rowsAffected, lastInsertId: 0 }));
  }),
  // Staging while recording: the back end takes every block.
  dbExecute: vi.fn(async () => ({ rowsAffected: 1, lastInsertId: 0 })),
}));
vi.mock('../bindings/session', () => ({
  sessionStop: vi.fn(async (request: unknown) => {
    calls.push({ cmd: 'session_stop', args: [request] });
    if (failStop) throw new Error('stop refused');
    return null;
  }),
}));
vi.mock('../bindings/importExport', () => ({
  exportAlog: vi.fn(async (payload: unknown, path: string) => {
    calls.push({ cmd: 'export', args: [payload, path] });
    return { success: true, path, file_size: 1 };
  }),
}));

const { saveRecording } = await import('./saveRecording');
const { noteRecordedPoints } = await import('../model/sessionRecords');
const { stageRecordedRows } = await import('./stagedRows');
import type { Recording, SaveContext } from './saveRecording';
import type { SqlStatement } from '../bindings/database';
import { createDetectionState, DEFAULT_DETECTION_SETTINGS, detectEvents, type DetectionSettings } from '../model/eventDetection';
import type { RoastEvent } from '../model/roastRecords';

const point = (t: number, bt: number) => ({ sessionId: 's1', timestamp: t, bt, et: bt + 30, ror: 10 });
const recording = (): Recording => ({
  session: { id: 'abcd1234-ffff', startTime: '2026-03-05T10:00:00.000Z', createdAt: '2026-03-05T10:00:00.000Z', updatedAt: '2026-03-05T10:00:00.000Z', notes: '', chargeWeight: 0, roasterId: 'r1' },
  points: [point(0, 200), point(100, 95), point(400, 196), point(500, 210)],
  controlEvents: [{ timestamp: 50, type: 3, value: 70, label: 'Q70' }],
  events: [
    { id: 'e1', type: 'charge', time: 0, bt: 200, et: 230, auto: true },
    { id: 'e2', type: 'fc_start', time: 400, bt: 196, et: 226, auto: true },
  ],
});
const context = (extra: Partial<SaveContext> = {}): SaveContext => ({
  deviceInfo: { platform: 'linux', osVersion: '', appVersion: '0.1.0', screenSize: '1x1', connectionMode: 'none', samplingIntervalMs: null, roasterName: null, roasterModel: null, roasterProtocol: null, connectedIp: null },
  roaster: null,
  autoExportAlog: false,
  exportDir: '',
  now: () => new Date('2026-03-05T10:10:00.000Z'),
  ...extra,
});

beforeEach(() => {
  calls.length = 0;
  batchAnswers = [];
  failBatch = false;
  failStop = false;
});

describe('saving a recording', () => {
  it('writes the row in one batch with the start weight, then the end values', async () => {
    const result = await saveRecording(recording(), { name: 'Kenya', chargeWeight: 1200, dropWeight: 1000 }, context());
    expect(calls.map((c) => c.cmd)).toEqual(['batch', 'session_stop']);
    const statements = calls[0].args[0] as SqlStatement[];
    expect(statements.map((s) => s.sql.split(' ').slice(0, 3).join(' '))).toEqual(['INSERT OR IGNORE', 'UPDATE roast_sessions SET', 'UPDATE roast_sessions SET']);
    expect(statements[1].params[3]).toBe(1200);
    expect(JSON.parse(statements[1].params[0] as string)[0]).toEqual([0, 200, 230, 10, null, null, null, null]);
    const events = JSON.parse(statements[2].params[0] as string);
    expect(events.map((e: { type: string }) => e.type)).toEqual(['charge', 'fc_start', 'drop']);
    const phases = JSON.parse(statements[2].params[1] as string);
    expect(phases.reduce((sum: number, p: { duration: number }) => sum + p.duration, 0)).toBe(500);
    expect(calls[1].args[0]).toMatchObject({ sessionId: 'abcd1234-ffff', roastingTime: 500, developmentTime: 100, weightLossAmount: 200, chargeTemp: 200 });
    expect(result.session).toMatchObject({ name: 'Kenya', chargeWeight: 1200, dropWeight: 1000, roastingTime: 500, developmentRatio: 20 });
  });

  // Events found by detection on a roast whose ET probe is absent, and on one
  // whose BT drops out just as ET (the reference) crosses the dry end.
  it.each<[string, [number, number | null, number | null][], Partial<DetectionSettings>, string, 'bt' | 'et', Record<string, number>]>([
    [
      'no ET probe',
      [[0, 200, null], [1, 201, null], [2, 194, null], [3, 120, null], [4, 95, null], [5, 96, null], [6, 97, null], [7, 98, null], [8, 159, null], [9, 161, null], [10, 194, null], [11, 196, null], [12, 200, null], [13, 196, null]],
      {},
      'charge',
      'et',
      { chargeTemp: 201, dryEndTemp: 161, firstCrackTemp: 196, dropTemp: 200 },
    ],
    [
      'BT missing at the dry end, ET the reference',
      [[0, 150, 250], [1, 150, 252], [2, 100, 244], [3, 90, 150], [4, 91, 152], [5, 92, 154], [6, 93, 158], [7, null, 161], [8, 95, 170]],
      { referenceTemp: 'et' },
      'dry_end',
      'bt',
      { chargeTemp: 252, dryEndTime: 7 },
    ],
  ])('leaves a temperature that detection did not read out of events_json and session_stop (%s)', async (_name, samples, settings, type, missing, stop) => {
    const events: RoastEvent[] = [];
    const state = createDetectionState();
    const ledger = { hasEvent: (t: string) => events.some((e) => e.type === t), addEvent: (e: RoastEvent) => events.push(e) };
    const points = samples.map(([timestamp, bt, et]) => ({ sessionId: 's1', timestamp, bt, et, ror: 0 }));
    for (const p of points) detectEvents(state, p, { ...DEFAULT_DETECTION_SETTINGS, ...settings }, ledger);
    await saveRecording({ ...recording(), points, events }, {}, context());
    const stored = JSON.parse((calls[0].args[0] as SqlStatement[])[2].params[0] as string) as Record<string, unknown>[];
    const event = stored.find((e) => e.type === type);
    expect(event).toBeDefined();
    expect(event).not.toHaveProperty(missing);
    const request = calls[1].args[0] as Record<string, unknown>;
    expect(request).toMatchObject(stop);
    if (missing === 'bt') expect(request).not.toHaveProperty('dryEndTemp');
    for (const value of Object.values(request)) expect(value).not.toBe(0);
  });

  it('stops at a failed row write: nothing is exported or stopped', async () => {
    failBatch = true;
    await expect(saveRecording(recording(), {}, context({ autoExportAlog: true, exportDir: '/tmp' }))).rejects.toThrow('disk I/O error');
    expect(calls.map((c) => c.cmd)).toEqual(['batch']);
  });

  it('runs twice safely: the row is only inserted when missing', async () => {
    await saveRecording(recording(), {}, context());
    await saveRecording(recording(), {}, context());
    const sql = (calls[0].args[0] as SqlStatement[])[0].sql;
    expect(sql).toMatch(/^INSERT OR IGNORE/);
  });

  it('warns about a failed stop and still exports, under a name that never repeats', async () => {
    failStop = true;
    const result = await saveRecording(recording(), { notes: 'washed' }, context({ autoExportAlog: true, exportDir: '/data/exports' }));
    expect(result.stopWarning).toBe('stop refused');
    expect(calls.map((c) => c.cmd)).toEqual(['batch', 'session_stop', 'export']);
    const [payload, path] = calls[2].args as [Record<string, unknown>, string];
    expect(path).toBe('/data/exports/20260305_101000_unknown_abcd1234.alog');
    expect(payload).toMatchObject({ title: 'washed', timeindex: [0, 0, 2, 0, 0, 0, 3, 0] });
  });

  describe('a recording whose first blocks were staged while recording', () => {
    // 2,500 points recorded one by one: two blocks staged, 452 points after them.
    async function staged(): Promise<Recording> {
      const long = recording();
      long.points = [];
      for (let i = 0; i < 2500; i++) {
        long.points.push(point(i * 0.05, 100 + (i % 1000) / 10));
        noteRecordedPoints(long.points);
        stageRecordedRows(long.session.id, long.points);
      }
      await new Promise((r) => setTimeout(r, 0));
      return { ...long, points: [...long.points] };
    }
    const rowsSent = (call: { args: unknown[] }) => (call.args[0] as SqlStatement[])[1].params.find((p) => typeof p === 'string' && p.includes('[')) as string;

    it('sends only the rows after the staged blocks', async () => {
      const long = await staged();
      await saveRecording(long, {}, context());
      expect(calls.map((c) => c.cmd)).toEqual(['batch', 'session_stop']);
      const statement = (calls[0].args[0] as SqlStatement[])[1];
      expect(statement.sql).toMatch(/FROM temp\.recording_rows/);
      expect(statement.params.slice(1, 3)).toEqual([2, `,${JSON.stringify(long.points.slice(2048).map((p) => [p.timestamp, p.bt, p.et, p.ror, null, null, null, null])).slice(1, -1)}`]);
    });

    it.each<[string, number[] | Error]>([
      ['changes no row (a new connection without the staged text)', [0, 0, 1]],
      ['fails (no such table)', new Error('no such table: temp.recording_rows')],
    ])('sends the whole text when the staged write %s', async (_name, answer) => {
      const long = await staged();
      batchAnswers = [answer];
      await saveRecording(long, {}, context());
      expect(calls.map((c) => c.cmd)).toEqual(['batch', 'batch', 'session_stop']);
      expect(JSON.parse(rowsSent(calls[1]))).toHaveLength(2500);
    });

    it('reports a failure of the whole text', async () => {
      const long = await staged();
      batchAnswers = [[0, 0, 1], new Error('disk full')];
      await expect(saveRecording(long, {}, context())).rejects.toThrow('disk full');
      expect(calls.map((c) => c.cmd)).toEqual(['batch', 'batch']);
    });
  });

  it('saves and exports three hours at a 50 ms poll (216,000 points)', async () => {
    const long = recording();
    long.points = Array.from({ length: 216_000 }, (_, i) => point(i * 0.05, 100 + (i % 1000) / 10));
    long.points[123_456] = { ...long.points[123_456], et: 400 };
    await saveRecording(long, {}, context({ autoExportAlog: true, exportDir: '/data/exports' }));
    expect(calls.map((c) => c.cmd)).toEqual(['batch', 'session_stop', 'export']);
    expect(JSON.parse((calls[0].args[0] as SqlStatement[])[1].params[0] as string)).toHaveLength(216_000);
    const payload = calls[2].args[0] as { timex: number[]; computed: { MET: number } };
    expect(payload.timex).toHaveLength(216_000);
    expect(payload.computed.MET).toBe(400);
    // Room for a loaded machine: a quarter of a million points take a while to build and check.
  }, 120_000);
});
