import { describe, expect, it } from 'vitest';
import {
  HandoffReceiveBuffer,
  chunkRecording,
  parseControlEvent,
  parseHandoffChunk,
  parseHandoffContext,
  parseHandoffPoint,
  parseRoastEvent,
  sendProgress,
} from './handoffMessages';
import { DEFAULT_EVENT_SETTINGS } from '../stores/eventStore';

const point = (t: number) => ({
  sessionId: 's',
  timestamp: t,
  bt: 180,
  et: 220,
  ror: 10,
  airRor: null,
  power: 70,
  airflow: null,
  drumSpeed: null,
  pressure: null,
});

describe('hand-over chunks', () => {
  it('sends 250 points as chunks of 100, 100 and 50 with events only in the first', () => {
    const chunks = chunkRecording(Array.from({ length: 250 }, (_, i) => point(i)), ['e'], ['c']);
    expect(chunks.map((c) => [c.dataPoints.length, c.events.length, c.controlEvents.length])).toEqual([
      [100, 1, 1],
      [100, 0, 0],
      [50, 0, 0],
    ]);
    expect(chunks.map((c) => sendProgress(c.chunkIndex, c.totalChunks))).toEqual([33, 67, 100]);
    expect(chunkRecording([], [], [])).toHaveLength(1);
  });

  it('round-trips sent chunks through the receiver in chunk order', () => {
    const sent = chunkRecording(Array.from({ length: 150 }, (_, i) => point(i)), [], []);
    const buffer = new HandoffReceiveBuffer();
    for (const chunk of [...sent].reverse()) expect(buffer.accept(parseHandoffChunk(JSON.parse(JSON.stringify(chunk)))!)).toBe(true);
    expect(buffer.contents().dataPoints.map((p) => p.timestamp)).toEqual(Array.from({ length: 150 }, (_, i) => i));
  });

  it('appends the live points recorded after the snapshot, whenever they came, and forgets them on clear', () => {
    const buffer = new HandoffReceiveBuffer();
    for (const t of [0, 1, 2]) buffer.acceptLivePoint(point(t)); // sent live before the snapshot was taken
    buffer.accept({ chunkIndex: 1, totalChunks: 2, dataPoints: [point(2)], events: [], controlEvents: [] });
    for (const t of [3, 4]) buffer.acceptLivePoint(point(t)); // between two chunks
    buffer.accept({ chunkIndex: 0, totalChunks: 2, dataPoints: [point(0), point(1)], events: [], controlEvents: [] });
    buffer.acceptLivePoint(point(5));
    expect(buffer.contents().dataPoints.map((p) => p.timestamp)).toEqual([0, 1, 2, 3, 4, 5]);
    buffer.clear();
    buffer.accept({ chunkIndex: 0, totalChunks: 1, dataPoints: [point(9)], events: [], controlEvents: [] });
    expect(buffer.contents().dataPoints.map((p) => p.timestamp)).toEqual([9]);
  });

  it('refuses a duplicate chunk and a chunk of another total', () => {
    const buffer = new HandoffReceiveBuffer();
    const chunk = { chunkIndex: 0, totalChunks: 2, dataPoints: [], events: [], controlEvents: [] };
    expect(buffer.accept(chunk)).toBe(true);
    expect(buffer.accept(chunk)).toBe(false);
    expect(buffer.accept({ ...chunk, chunkIndex: 1, totalChunks: 3 })).toBe(false);
  });

  it.each([
    ['index equal to the total', { chunkIndex: 2, totalChunks: 2 }],
    ['negative index', { chunkIndex: -1, totalChunks: 2 }],
    ['fractional index', { chunkIndex: 0.5, totalChunks: 2 }],
    ['zero total', { chunkIndex: 0, totalChunks: 0 }],
    ['huge total', { chunkIndex: 0, totalChunks: 1e9 }],
    ['too many points', { dataPoints: Array.from({ length: 101 }, (_, i) => point(i)) }],
    ['a point that is not one', { dataPoints: [{ timestamp: 'x' }] }],
    ['a missing list', { events: undefined }],
  ])('drops a chunk with %s', (_name, patch) => {
    const chunk = { chunkIndex: 0, totalChunks: 2, dataPoints: [point(0)], events: [], controlEvents: [], ...patch };
    expect(parseHandoffChunk(chunk)).toBeNull();
  });
});

describe('hand-over message checks', () => {
  it.each([
    [{ ...point(1), bt: Number.NaN }, false],
    [{ ...point(1), bt: '180' }, false],
    [{ ...point(1), power: undefined }, true],
    [{ ...point(1), dbBlocks: [{ dbNumber: 1, rawHex: '00', byteCount: 1, parsed: { bean: 1 } }] }, true],
    [{ ...point(1), dbBlocks: [{ dbNumber: 1, rawHex: '00', byteCount: 1, parsed: { bean: 'hot' } }] }, false],
    [null, false],
  ])('point %# accepted: %s', (value, ok) => {
    expect(parseHandoffPoint(value) !== null).toBe(ok);
  });

  it.each([
    [{ id: 'e', type: 'fc_start', time: 400, bt: 196, et: 230, auto: true }, true],
    [{ id: 'e', type: 'fc_start', time: 400, bt: 196, et: '230', auto: true }, false],
    [{ id: 'e', type: 'fc_start', time: 400, bt: Infinity, et: 230, auto: true }, false],
    [{ id: 'e', type: 'explode', time: 400, bt: 196, et: null, auto: true }, false],
    [{ id: 'e', type: 'drop', time: Infinity, bt: 196, et: null, auto: false }, false],
  ])('roast event %# accepted: %s', (value, ok) => {
    expect(parseRoastEvent(value) !== null).toBe(ok);
  });

  // A temperature the sender did not read arrives as null or not at all, and stays missing.
  it.each([
    [{ id: 'e', type: 'fc_start', time: 400, bt: 196, et: null, auto: true }, { bt: 196 }],
    [{ id: 'e', type: 'fc_start', time: 400, bt: 196, auto: true }, { bt: 196 }],
    [{ id: 'e', type: 'dry_end', time: 300, bt: null, et: 161, auto: true }, { et: 161 }],
    [{ id: 'e', type: 'dry_end', time: 300, auto: false }, {}],
  ])('roast event %# with a missing temperature is accepted without it', (value, temperatures) => {
    expect(parseRoastEvent(value)).toEqual({ id: 'e', type: value.type, time: value.time, auto: value.auto, ...temperatures });
  });

  it('checks control changes', () => {
    expect(parseControlEvent({ timestamp: 3, type: 3, value: 50, label: 'Q50' })).not.toBeNull();
    expect(parseControlEvent({ timestamp: 3, type: 3.5, value: 50, label: 'Q50' })).toBeNull();
  });
});

describe('parseHandoffContext', () => {
  const context = {
    session: { id: 's1', beanName: 'Kenya AA' },
    profile: { id: 'p1', name: 'Light' },
    referenceCurve: null,
    roaster: { id: 'r1', model: 'R5' },
    eventSettings: { ...DEFAULT_EVENT_SETTINGS, fcTemp: 199 },
    dataOffset: 3.5,
    elapsedTime: 125,
    firstCrackTime: null,
    sourceDevice: 'ipad',
  };

  it('keeps a well-formed context', () => {
    const parsed = parseHandoffContext(context);
    expect(parsed?.session.id).toBe('s1');
    expect(parsed?.eventSettings.fcTemp).toBe(199);
    expect(parsed?.roaster).toEqual({ id: 'r1', model: 'R5' });
  });

  it('takes only known detection settings of the right type', () => {
    const parsed = parseHandoffContext({
      ...context,
      eventSettings: { fcTemp: 'hot', scTemp: 230, referenceTemp: 'air', extra: 1, autoDetect: { charge: 'yes', drop: false, other: true } },
    });
    expect(parsed?.eventSettings).toEqual({
      ...DEFAULT_EVENT_SETTINGS,
      scTemp: 230,
      autoDetect: { ...DEFAULT_EVENT_SETTINGS.autoDetect, drop: false },
    });
  });

  it.each([
    ['session without id', { session: { beanName: 'x' } }],
    ['profile without name', { profile: { id: 'p1' } }],
    ['reference curve without series', { referenceCurve: { id: 'c1' } }],
    ['negative elapsed time', { elapsedTime: -1 }],
    ['data offset as text', { dataOffset: '3' }],
    ['first crack not finite', { firstCrackTime: Number.NaN }],
    ['settings missing', { eventSettings: null }],
  ])('drops a context with %s', (_name, patch) => {
    expect(parseHandoffContext({ ...context, ...patch })).toBeNull();
  });
});
