// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RecordedPoint } from '../model/roastRecords';

interface Row {
  id: string;
  session_id: string;
  user_id: string;
  status: string;
  created_at: number;
}

// A small stand-in for the hosted service: one table and broadcast channels.
const fake = vi.hoisted(() => {
  class FakeChannel {
    handlers = new Map<string, (message: unknown) => void>();
    statusCallback: (status: string) => void = () => {};
    sent: [string, unknown][] = [];
    removed = false;
    constructor(readonly name: string) {}
    on(_type: string, filter: { event: string }, callback: (message: unknown) => void) {
      this.handlers.set(filter.event, callback);
      return this;
    }
    subscribe(callback: (status: string) => void) {
      this.statusCallback = callback;
      return this;
    }
    send(message: { event: string; payload: unknown }) {
      this.sent.push([message.event, message.payload]);
      return Promise.resolve('ok');
    }
    emit(event: string, payload: unknown) {
      this.handlers.get(event)?.({ type: 'broadcast', event, payload });
    }
    status(status: string) {
      this.statusCallback(status);
    }
  }
  const state = {
    rows: [] as Row[],
    clock: 0,
    failInsert: false,
    failUpdate: false,
    channels: [] as FakeChannel[],
  };
  type Filter = [op: 'eq' | 'in', column: string, value: unknown];
  const matches = (row: Row, filters: Filter[]) =>
    filters.every(([op, column, value]) => {
      const cell = (row as unknown as Record<string, unknown>)[column];
      return op === 'eq' ? cell === value : (value as unknown[]).includes(cell);
    });
  function run(op: string, body: Record<string, unknown> | null, filters: Filter[]) {
    if (op === 'insert') {
      if (state.failInsert) return { data: null, error: { message: 'insert refused' } };
      const row = { ...(body as object), id: `row${state.rows.length + 1}`, created_at: ++state.clock } as Row;
      state.rows.push(row);
      return { data: { id: row.id }, error: null };
    }
    if (op === 'update') {
      if (state.failUpdate) return { data: null, error: { message: 'update refused' } };
      for (const row of state.rows) if (matches(row, filters)) Object.assign(row, body);
      return { data: null, error: null };
    }
    const found = state.rows.filter((r) => matches(r, filters)).sort((a, b) => b.created_at - a.created_at);
    return { data: found.slice(0, 1), error: null };
  }
  const client = {
    auth: { getSession: () => Promise.resolve({ data: { session: { user: { id: 'u1' } } } }) },
    from() {
      let op = 'select';
      let body: Record<string, unknown> | null = null;
      const filters: Filter[] = [];
      const query = {
        select: () => query,
        insert(b: Record<string, unknown>) {
          op = 'insert';
          body = b;
          return query;
        },
        update(b: Record<string, unknown>) {
          op = 'update';
          body = b;
          return query;
        },
        eq(column: string, value: unknown) {
          filters.push(['eq', column, value]);
          return query;
        },
        in(column: string, value: unknown[]) {
          filters.push(['in', column, value]);
          return query;
        },
        order: () => query,
        limit: () => query,
        single: () => query,
        then(resolve: (v: unknown) => unknown, reject: (e: unknown) => unknown) {
          return Promise.resolve(run(op, body, filters)).then(resolve, reject);
        },
      };
      return query;
    },
    channel(name: string) {
      const channel = new FakeChannel(name);
      state.channels.push(channel);
      return channel;
    },
    removeChannel(channel: FakeChannel) {
      channel.removed = true;
      return Promise.resolve('ok');
    },
  };
  return { state, client };
});

vi.mock('../cloudClient/cloudClient', () => ({ cloudClient: fake.client }));

type Controller = typeof import('./handoffController');
type Channel = typeof import('./liveChannel');
type Stores = typeof import('../stores/roastingStore');
type Events = typeof import('../stores/eventStore');
let controller: Controller;
let channelApi: Channel;
let roastingStore: Stores['useRoastingStore'];
let eventStore: Events['useEventStore'];
let releaseReceiver: (() => void) | null = null;

const point = (t: number): RecordedPoint => ({
  sessionId: 's1',
  timestamp: t,
  bt: 150 + t,
  et: 200,
  ror: null,
  airRor: null,
  power: null,
  airflow: null,
  drumSpeed: null,
  pressure: null,
});
const mode = () => roastingStore.getState().handoff.mode;
const lastChannel = () => fake.state.channels[fake.state.channels.length - 1];
const sentEvents = (name: string) => lastChannel().sent.filter(([event]) => event === name).map(([, payload]) => payload);
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(async () => {
  vi.useFakeTimers();
  vi.resetModules();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  Object.assign(fake.state, { rows: [], clock: 0, failInsert: false, failUpdate: false, channels: [] });
  controller = await import('./handoffController');
  channelApi = await import('./liveChannel');
  roastingStore = (await import('../stores/roastingStore')).useRoastingStore;
  eventStore = (await import('../stores/eventStore')).useEventStore;
});

afterEach(() => {
  releaseReceiver?.();
  releaseReceiver = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function startRecording(pointCount: number) {
  roastingStore.getState().startRoasting({ id: 's1', beanName: 'Kenya AA' });
  for (let t = 0; t < pointCount; t++) roastingStore.getState().addDataPoint(point(t));
  eventStore.getState().addEvent({ id: 'e1', type: 'charge', time: 0, bt: 200, et: 210, auto: true });
  roastingStore.getState().addControlEvent({ timestamp: 1, type: 0, value: 50, label: 'Power' });
}

async function offerAndReceiverReady(pointCount: number) {
  startRecording(pointCount);
  await controller.initiateHandoff();
  lastChannel().status('SUBSCRIBED');
  for (const row of fake.state.rows) row.status = 'handoff_pending';
  await vi.advanceTimersByTimeAsync(controller.SENDER_POLL_MS);
}

describe('sender', () => {
  it('marks older open offers completed, offers the session and waits on its channel', async () => {
    fake.state.rows.push({ id: 'old1', session_id: 'a', user_id: 'u1', status: 'active', created_at: 0 });
    fake.state.rows.push({ id: 'old2', session_id: 'b', user_id: 'u1', status: 'handoff_pending', created_at: 0 });
    startRecording(3);
    await controller.initiateHandoff();
    expect(fake.state.rows.map((r) => [r.session_id, r.status])).toEqual([
      ['a', 'completed'],
      ['b', 'completed'],
      ['s1', 'active'],
    ]);
    expect(mode()).toBe('waiting');
    expect(roastingStore.getState().handoff.channelId).toBe('s1');
    expect(lastChannel().name).toBe('live-session:s1');
  });

  it('sends the context, then 100-point chunks with events only in the first, and reports progress', async () => {
    const progress: number[] = [];
    roastingStore.subscribe((s, before) => {
      if (s.handoff.sendProgress !== before.handoff.sendProgress) progress.push(s.handoff.sendProgress);
    });
    await offerAndReceiverReady(250);
    const sent = lastChannel().sent.map(([event]) => event);
    expect(sent).toEqual(['handoff_context', 'handoff_data', 'handoff_data', 'handoff_data']);
    const chunks = sentEvents('handoff_data') as { chunkIndex: number; dataPoints: unknown[]; events: unknown[]; controlEvents: unknown[] }[];
    expect(chunks.map((c) => [c.chunkIndex, c.dataPoints.length, c.events.length, c.controlEvents.length])).toEqual([
      [0, 100, 1, 1],
      [1, 100, 0, 0],
      [2, 50, 0, 0],
    ]);
    expect(progress).toEqual([33, 67, 100]);
    expect((sentEvents('handoff_context')[0] as { session: { id: string } }).session.id).toBe('s1');
    expect(mode()).toBe('waiting');
  });

  it('describes the roast as it stands when the receiver is ready, not when the offer was made', async () => {
    startRecording(3);
    roastingStore.getState().setElapsedTime(2);
    await controller.initiateHandoff();
    lastChannel().status('SUBSCRIBED');
    // The roast goes on while nobody answers.
    roastingStore.getState().addDataPoint(point(3), 3);
    for (const row of fake.state.rows) row.status = 'handoff_pending';
    await vi.advanceTimersByTimeAsync(controller.SENDER_POLL_MS);
    expect((sentEvents('handoff_context')[0] as { elapsedTime: number }).elapsedTime).toBe(3);
    const [chunk] = sentEvents('handoff_data') as { dataPoints: RecordedPoint[] }[];
    expect(chunk.dataPoints.map((p) => p.timestamp)).toEqual([0, 1, 2, 3]);
  });

  it('sends the profile loaded for the roast', async () => {
    const { useAutomationStore } = await import('../stores/automationStore');
    const profile = { id: 'p1', name: 'Kenya light', setpoints: { power: [{ time: 0, value: 70 }] } };
    useAutomationStore.getState().loadProfile(profile, profile.setpoints, []);
    await offerAndReceiverReady(2);
    const [sent] = sentEvents('handoff_context') as { profile: { id: string; name: string } }[];
    expect(sent.profile).toMatchObject({ id: 'p1', name: 'Kenya light' });
  });

  it('sends one empty chunk when nothing is recorded yet', async () => {
    await offerAndReceiverReady(0);
    expect(sentEvents('handoff_data')).toEqual([{ chunkIndex: 0, totalChunks: 1, dataPoints: [], events: [expect.anything()], controlEvents: [expect.anything()] }]);
  });

  it.each([
    { ack: { accepted: true }, after: 'monitoring', channelRemoved: false },
    { ack: { accepted: false }, after: 'normal', channelRemoved: true },
    { ack: { accepted: 'yes' }, after: 'waiting', channelRemoved: false },
    { ack: null, after: 'waiting', channelRemoved: false },
  ])('answer $ack leaves mode $after', async ({ ack, after, channelRemoved }) => {
    await offerAndReceiverReady(5);
    lastChannel().emit('handoff_ack', ack);
    expect(mode()).toBe(after);
    expect(lastChannel().removed).toBe(channelRemoved);
  });

  it('an accepted hand-over is not undone by the time-out, and a late ack changes nothing', async () => {
    await offerAndReceiverReady(5);
    lastChannel().emit('handoff_ack', { accepted: true });
    await vi.advanceTimersByTimeAsync(controller.SENDER_TIMEOUT_MS);
    expect(mode()).toBe('monitoring');
    lastChannel().emit('handoff_ack', { accepted: false });
    expect(mode()).toBe('monitoring');
  });

  it('saving the recording while monitoring completes the offer and returns to normal', async () => {
    await offerAndReceiverReady(5);
    lastChannel().emit('handoff_ack', { accepted: true });
    controller.finishHandoffOnSave();
    await settle();
    expect(mode()).toBe('normal');
    expect(fake.state.rows[0].status).toBe('completed');
    expect(lastChannel().removed).toBe(true);
  });

  it('times out without a receiver: row completed, channel closed, normal recording', async () => {
    startRecording(5);
    await controller.initiateHandoff();
    await vi.advanceTimersByTimeAsync(controller.SENDER_TIMEOUT_MS - 1);
    expect(mode()).toBe('waiting');
    await vi.advanceTimersByTimeAsync(1);
    expect(mode()).toBe('normal');
    expect(roastingStore.getState().handoff.channelId).toBeNull();
    expect(fake.state.rows[0].status).toBe('completed');
    expect(lastChannel().removed).toBe(true);
    expect(lastChannel().sent).toEqual([]);
  });

  it('cancel puts the row back to active and returns to normal', async () => {
    startRecording(5);
    await controller.initiateHandoff();
    controller.cancelHandoff();
    await settle();
    expect(mode()).toBe('normal');
    expect(fake.state.rows[0].status).toBe('active');
    await vi.advanceTimersByTimeAsync(controller.SENDER_TIMEOUT_MS);
    expect(fake.state.rows[0].status).toBe('active');
  });

  it.each([
    { failUpdate: false, after: 'waiting' },
    { failUpdate: true, after: 'normal' },
  ])('a refused insert falls back to a status update (update fails: $failUpdate)', async ({ failUpdate, after }) => {
    fake.state.failInsert = true;
    fake.state.failUpdate = failUpdate;
    startRecording(5);
    await controller.initiateHandoff();
    expect(mode()).toBe(after);
  });
});

describe('live points over the channel', () => {
  it.each(['CHANNEL_ERROR', 'TIMED_OUT', 'CLOSED'])('after %s points are buffered and sent in order on SUBSCRIBED', async (status) => {
    startRecording(0);
    await controller.initiateHandoff();
    const channel = lastChannel();
    channel.status('SUBSCRIBED');
    channelApi.broadcastDataPoint(point(1));
    channel.status(status);
    channelApi.broadcastDataPoint(point(2));
    channelApi.broadcastDataPoint(point(3));
    expect(sentEvents('data_point')).toEqual([point(1)]);
    channel.status('SUBSCRIBED');
    channelApi.broadcastDataPoint(point(4));
    expect(sentEvents('data_point')).toEqual([point(1), point(2), point(3), point(4)]);
  });

  it('nothing is broadcast without an open channel', () => {
    channelApi.broadcastDataPoint(point(1));
    expect(fake.state.channels).toEqual([]);
  });
});

describe('receiver', () => {
  const context = {
    session: { id: 's9', beanName: 'Kenya AA' },
    profile: null,
    referenceCurve: null,
    roaster: { id: 'r1', model: 'R5' },
    eventSettings: { fcTemp: 199 },
    dataOffset: 12,
    elapsedTime: 125,
    firstCrackTime: null,
    sourceDevice: 'desktop',
  };

  async function listening() {
    fake.state.rows.push({ id: 'x', session_id: 's9', user_id: 'u1', status: 'active', created_at: 1 });
    releaseReceiver = controller.retainReceiverPolling(true, false);
    await settle();
    lastChannel().status('SUBSCRIBED');
    await settle();
  }

  it('subscribes to the newest open offer and marks it handoff_pending', async () => {
    await listening();
    expect(lastChannel().name).toBe('live-session:s9');
    expect(fake.state.rows[0].status).toBe('handoff_pending');
  });

  it.each([
    ['refused with CHANNEL_ERROR', ['CHANNEL_ERROR']],
    ['never answered', []],
  ])('gives up on a subscription that is %s, then tries again', async (_name, statuses) => {
    fake.state.rows.push({ id: 'x', session_id: 's9', user_id: 'u1', status: 'active', created_at: 1 });
    const warn = vi.mocked(console.warn);
    releaseReceiver = controller.retainReceiverPolling(true, false);
    await settle();
    const first = lastChannel();
    for (const status of statuses) first.status(status);
    await vi.advanceTimersByTimeAsync(controller.RECEIVER_SUBSCRIBE_TIMEOUT_MS - 1);
    expect(first.removed).toBe(false);
    expect(warn).not.toHaveBeenCalled();

    await vi.advanceTimersByTimeAsync(1);
    expect(first.removed).toBe(true);
    expect(fake.state.rows[0].status).toBe('active');
    expect(warn).toHaveBeenCalledWith(
      '[handoff:receiver] channel not subscribed, giving up on this offer:',
      expect.stringMatching(/subscription to s9 timed out after 10s/),
    );

    // The poll is free again: the next one subscribes afresh and can succeed.
    await vi.advanceTimersByTimeAsync(controller.RECEIVER_POLL_MS);
    expect(fake.state.channels).toHaveLength(2);
    lastChannel().status('SUBSCRIBED');
    await settle();
    expect(fake.state.rows[0].status).toBe('handoff_pending');
  });

  it('finds nothing while the offer is already handed off', async () => {
    fake.state.rows.push({ id: 'x', session_id: 's9', user_id: 'u1', status: 'handed_off', created_at: 1 });
    releaseReceiver = controller.retainReceiverPolling(true, false);
    await vi.advanceTimersByTimeAsync(controller.RECEIVER_POLL_MS * 2);
    expect(fake.state.channels).toEqual([]);
  });

  it('accepts: buffered chunks, settings and time taken over, later live points appended, ack sent', async () => {
    await listening();
    const channel = lastChannel();
    channel.emit('data_point', point(0)); // not receiving yet
    channel.emit('handoff_context', context);
    channel.emit('handoff_data', { chunkIndex: 1, totalChunks: 2, dataPoints: [point(100)], events: [], controlEvents: [] });
    channel.emit('handoff_data', { chunkIndex: 0, totalChunks: 2, dataPoints: [point(1), point(2)], events: [{ id: 'e1', type: 'charge', time: 0, bt: 200, et: 210, auto: true }], controlEvents: [] });
    channel.emit('handoff_data', { chunkIndex: 5, totalChunks: 2, dataPoints: [], events: [], controlEvents: [] });
    expect(controller.useHandoffRequestStore.getState().pendingContext?.session.id).toBe('s9');

    controller.acceptHandoff();
    await settle();
    const r = roastingStore.getState();
    expect(r.isRoasting).toBe(true);
    expect(r.currentSession?.id).toBe('s9');
    expect(r.dataPoints.map((p) => p.timestamp)).toEqual([1, 2, 100]);
    expect(r.dataOffset).toBe(12);
    expect(r.elapsedTime).toBe(125);
    expect(eventStore.getState().events.map((e) => e.type)).toEqual(['charge']);
    expect(eventStore.getState().settings.fcTemp).toBe(199);
    expect(mode()).toBe('receiving');
    expect(sentEvents('handoff_ack')).toEqual([{ accepted: true }]);
    expect(fake.state.rows[0].status).toBe('handed_off');
    expect(controller.useHandoffRequestStore.getState().pendingContext).toBeNull();

    channel.emit('data_point', point(101));
    channel.emit('data_point', { timestamp: 'x' });
    channel.emit('handoff_context', context);
    expect(roastingStore.getState().dataPoints.map((p) => p.timestamp)).toEqual([1, 2, 100, 101]);
    expect(roastingStore.getState().latestPoint?.timestamp).toBe(101);
    expect(controller.useHandoffRequestStore.getState().pendingContext).toBeNull();
  });

  it('takes over events that carry no ET or no BT, and keeps them missing', async () => {
    await listening();
    const channel = lastChannel();
    channel.emit('handoff_context', context);
    // What the sender's JSON makes of events whose temperature was not read.
    const events = JSON.parse(JSON.stringify([
      { id: 'e1', type: 'charge', time: 0, bt: 200, et: undefined, auto: true },
      { id: 'e2', type: 'tp', time: 60, bt: 95, et: Number.NaN, auto: true },
    ]));
    channel.emit('handoff_data', { chunkIndex: 0, totalChunks: 1, dataPoints: [point(1)], events, controlEvents: [] });
    controller.acceptHandoff();
    channel.emit('roast_event', { id: 'e3', type: 'dry_end', time: 240, bt: null, et: 161, auto: true });
    expect(eventStore.getState().events).toEqual([
      { id: 'e1', type: 'charge', time: 0, bt: 200, auto: true },
      { id: 'e2', type: 'tp', time: 60, bt: 95, auto: true },
      { id: 'e3', type: 'dry_end', time: 240, et: 161, auto: true },
    ]);
  });

  it('accepts with no gap: live points sent while the operator decided follow the snapshot', async () => {
    await listening();
    const channel = lastChannel();
    for (const t of [0, 1]) channel.emit('data_point', point(t)); // before the snapshot
    channel.emit('handoff_context', context);
    channel.emit('handoff_data', { chunkIndex: 0, totalChunks: 1, dataPoints: [point(0), point(1), point(2)], events: [], controlEvents: [] });
    for (const t of [2, 3, 4]) channel.emit('data_point', point(t));
    expect(roastingStore.getState().dataPoints).toEqual([]);

    controller.acceptHandoff();
    channel.emit('data_point', point(5));
    expect(roastingStore.getState().dataPoints.map((p) => p.timestamp)).toEqual([0, 1, 2, 3, 4, 5]);
  });

  it('selects the profile that came with the roast', async () => {
    const { useProfileStore } = await import('../stores/profileStore');
    await listening();
    lastChannel().emit('handoff_context', { ...context, profile: { id: 'p1', name: 'Kenya light' } });
    controller.acceptHandoff();
    expect(useProfileStore.getState().selectedProfile).toMatchObject({ id: 'p1', name: 'Kenya light' });
  });

  it('runs the roast clock from the taken-over points, counted from CHARGE', async () => {
    await listening();
    const channel = lastChannel();
    channel.emit('handoff_context', { ...context, elapsedTime: 100 });
    const charge = { id: 'e1', type: 'charge', time: 10, bt: 200, et: 210, auto: true };
    channel.emit('handoff_data', { chunkIndex: 0, totalChunks: 1, dataPoints: [point(11), point(12)], events: [charge], controlEvents: [] });
    channel.emit('data_point', point(130.6)); // recorded while the operator decided
    controller.acceptHandoff();
    expect(roastingStore.getState().elapsedTime).toBe(120);
    channel.emit('data_point', point(141.2));
    expect(roastingStore.getState().elapsedTime).toBe(131);
  });

  it('keeps no live points of a refused offer for the next one', async () => {
    await listening();
    lastChannel().emit('handoff_context', context);
    lastChannel().emit('data_point', point(50));
    controller.rejectHandoff();
    releaseReceiver?.();
    await listening();
    lastChannel().emit('handoff_context', context);
    lastChannel().emit('handoff_data', { chunkIndex: 0, totalChunks: 1, dataPoints: [point(1)], events: [], controlEvents: [] });
    controller.acceptHandoff();
    expect(roastingStore.getState().dataPoints.map((p) => p.timestamp)).toEqual([1]);
  });

  it.each([
    ['no session id', { ...context, session: {} }],
    ['elapsed time not a number', { ...context, elapsedTime: '2:05' }],
    ['roaster without model', { ...context, roaster: { id: 'r1' } }],
    ['not an object', 'hello'],
  ])('drops a context with %s', async (_name, payload) => {
    await listening();
    lastChannel().emit('handoff_context', payload);
    expect(controller.useHandoffRequestStore.getState().pendingContext).toBeNull();
  });

  it('rejects: ack false, channel closed, row left as it is, polling stays quiet', async () => {
    await listening();
    lastChannel().emit('handoff_context', context);
    controller.rejectHandoff();
    await settle();
    expect(sentEvents('handoff_ack')).toEqual([{ accepted: false }]);
    expect(lastChannel().removed).toBe(true);
    expect(fake.state.rows[0].status).toBe('handoff_pending');
    expect(controller.useHandoffRequestStore.getState().pendingContext).toBeNull();
    await vi.advanceTimersByTimeAsync(controller.RECEIVER_POLL_MS * 2);
    expect(fake.state.channels).toHaveLength(1);
  });

  it.each([
    ['the sender timed out', 'completed', null],
    ['the sender cancelled', 'active', 'handoff_pending'],
  ])('withdraws a request on screen when %s', async (_name, status, claimedAgain) => {
    await listening();
    const first = lastChannel();
    first.emit('handoff_context', context);
    await vi.advanceTimersByTimeAsync(controller.RECEIVER_POLL_MS);
    expect(controller.useHandoffRequestStore.getState().pendingContext).not.toBeNull();

    fake.state.rows[0].status = status;
    await vi.advanceTimersByTimeAsync(controller.RECEIVER_POLL_MS);
    expect(controller.useHandoffRequestStore.getState().pendingContext).toBeNull();
    expect(first.removed).toBe(true);
    controller.acceptHandoff();
    expect(mode()).toBe('normal');
    // An offer that is open again is listened to afresh.
    if (claimedAgain) lastChannel().status('SUBSCRIBED');
    await settle();
    expect(fake.state.rows[0].status).toBe(claimedAgain ?? status);
  });

  it('an invalidated offer closes the channel and polls again', async () => {
    await listening();
    fake.state.rows[0].status = 'completed';
    await vi.advanceTimersByTimeAsync(controller.RECEIVER_POLL_MS);
    expect(lastChannel().removed).toBe(true);
  });
});
