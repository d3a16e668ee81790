// What an abusive realtime load costs everyone else, run by hand (never by
// the test command). Prints the figures as JSON.
//
//   node tests/bench/cloud_realtime_load_bench.mjs [sqlite|postgres]
//   BRIMVALE_CLOUD_BIN=/path/to/other/brimvale-cloud node tests/bench/…   (to compare builds)
//
// 1. Broadcast load: eight senders of one account post HTTP broadcasts back
//    to back for 10 s, with 100 and with 2,000 messages a request, while
//    another user reads one of its tables again and again; the reader's
//    times are compared with the same reads without the load.
// 2. Channel load: eight sockets of one account join up to 2,500 channels
//    each (as many as the service lets them) and keep sending heartbeats,
//    while an unrelated user's socket opens, joins one channel and closes,
//    again and again.
import { randomUUID } from 'node:crypto';
import { createRequire } from 'node:module';
import { isMainThread, parentPort, Worker, workerData } from 'node:worker_threads';

const WebSocket = createRequire(new URL('../e2e/package.json', import.meta.url))('ws');
const engine = process.argv[2] ?? 'postgres';
const SENDERS = 8;
const LOAD_MS = 10000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The senders run on a thread of their own, so that making their requests
// does not slow the reader's event loop.
if (!isMainThread) {
  const { url, key, token, body, until } = workerData;
  const statuses = {};
  await Promise.all(
    Array.from({ length: SENDERS }, async () => {
      while (Date.now() < until) {
        const response = await fetch(`${url}/realtime/v1/api/broadcast`, {
          method: 'POST',
          headers: { apikey: key, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
          body,
        });
        await response.arrayBuffer();
        statuses[response.status] = (statuses[response.status] ?? 0) + 1;
      }
    }),
  );
  parentPort.postMessage(statuses);
  process.exit(0);
}

const { rawRequest, signedUpClient, startCloud } = await import('../e2e/cloud.js');

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const round = (v) => Math.round(v * 10) / 10;
  return { count: sorted.length, median_ms: round(at(0.5)), p99_ms: round(at(0.99)), max_ms: round(sorted.at(-1) ?? 0) };
}

async function announce(user, sessionIds) {
  for (let i = 0; i < sessionIds.length; i += 500) {
    const rows = sessionIds.slice(i, i + 500).map((session_id) => ({ session_id, user_id: user.user.id, source_device: 'desktop', status: 'active' }));
    const { error } = await user.client.from('live_roast_sessions').insert(rows);
    if (error) throw new Error(error.message);
  }
}

// Reads `reader`'s own rows over and over until `stop()` is true; each read's time in ms.
async function readTimes(cloud, reader, stop) {
  const times = [];
  const path = `/rest/v1/roast_sessions?select=id,name&user_id=eq.${reader.user.id}`;
  do {
    const started = performance.now();
    const read = await rawRequest(cloud, path, { token: reader.session.access_token });
    if (read.status !== 200) throw new Error(`the reader's read failed: ${read.status} ${read.text}`);
    times.push(performance.now() - started);
  } while (!stop());
  return times;
}

async function broadcastLoad(cloud, perRequest) {
  const abuser = await signedUpClient(cloud, { tag: 'abuser' });
  const reader = await signedUpClient(cloud, { tag: 'reader' });
  const topic = randomUUID();
  await announce(abuser, [topic]);
  for (let i = 0; i < 5; i++) {
    await reader.client.from('roast_sessions').insert({ id: randomUUID(), user_id: reader.user.id, name: `roast ${i}` });
  }
  const quietEnd = performance.now() + 2000;
  const quiet = await readTimes(cloud, reader, () => performance.now() > quietEnd);

  const messages = Array.from({ length: perRequest }, (_, n) => ({ topic: `live-session:${topic}`, event: 'data_point', payload: { n, bt: 180.5 } }));
  const loadStart = performance.now();
  const until = Date.now() + LOAD_MS;
  const worker = new Worker(new URL(import.meta.url), {
    workerData: { url: cloud.url, key: cloud.key, token: abuser.session.access_token, body: JSON.stringify({ messages }), until },
  });
  const statuses = new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  const loaded = await readTimes(cloud, reader, () => Date.now() > until);
  const sent = await statuses;
  const drained = performance.now() - loadStart;
  return {
    messages_per_request: perRequest,
    quiet_reads: summary(quiet),
    loaded_reads: summary(loaded),
    sender_statuses: sent,
    messages_accepted: (sent[202] ?? 0) * perRequest,
    load_ms: Math.round(drained),
  };
}

function openSocket(cloud) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(`${cloud.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${cloud.key}&vsn=1.0.0`);
    const replies = new Map();
    socket.on('message', (data) => {
      const frame = JSON.parse(String(data));
      if (frame.event === 'phx_reply' && replies.has(frame.ref)) replies.get(frame.ref)(frame.payload);
    });
    const ask = (frame) => new Promise((done) => {
      replies.set(frame.ref, done);
      socket.send(JSON.stringify(frame));
    });
    socket.on('open', () => resolve({ socket, ask }));
    socket.on('error', reject);
  });
}

const joinFrame = (topic, token, ref) => ({ topic: `realtime:live-session:${topic}`, event: 'phx_join', payload: { config: { broadcast: { ack: false, self: false } }, access_token: token }, ref, join_ref: ref });

async function channelLoad(cloud) {
  const abuser = await signedUpClient(cloud, { tag: 'abuser' });
  const topics = Array.from({ length: 2500 }, () => randomUUID());
  await announce(abuser, topics);
  const sockets = [];
  let joined = 0;
  for (let s = 0; s < SENDERS; s++) {
    const raw = await openSocket(cloud);
    sockets.push(raw);
    // Joins in flights of 100 (the socket's frame budget allows 2,500 at once).
    for (let i = 0; i < topics.length; i += 100) {
      const replies = await Promise.all(topics.slice(i, i + 100).map((topic, k) => raw.ask(joinFrame(topic, abuser.session.access_token, `${i + k + 1}`))));
      joined += replies.filter((reply) => reply.status === 'ok').length;
    }
  }
  let stopped = false;
  let heartbeats = 0;
  const beating = sockets.map(async ({ socket }) => {
    while (!stopped) {
      socket.send(JSON.stringify({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: null }));
      heartbeats += 1;
      await sleep(20);  // 50 a second, within a socket's frame budget
    }
  });

  const visitor = await signedUpClient(cloud, { tag: 'visitor' });
  const own = randomUUID();
  await announce(visitor, [own]);
  const cycles = [];
  for (let i = 0; i < 50; i++) {
    const started = performance.now();
    const raw = await openSocket(cloud);
    const reply = await raw.ask(joinFrame(own, visitor.session.access_token, '1'));
    if (reply.status !== 'ok') throw new Error('the visitor could not join');
    await new Promise((done) => {
      raw.socket.on('close', done);
      raw.socket.close();
    });
    cycles.push(performance.now() - started);
  }
  stopped = true;
  await Promise.all(beating);
  for (const { socket } of sockets) socket.close();
  return { channels_joined_elsewhere: joined, heartbeats_during: heartbeats, visitor_open_join_close: summary(cycles) };
}

const cloud = await startCloud({ engine, loadPresets: false });
try {
  const result = { engine, binary: process.env.BRIMVALE_CLOUD_BIN ?? 'build/service/brimvale-cloud' };
  result.broadcast_load = [await broadcastLoad(cloud, 100), await broadcastLoad(cloud, 2000)];
  result.channel_load = await channelLoad(cloud);
  console.log(JSON.stringify(result, null, 2));
} finally {
  await cloud.stop();
}
