// Hand-over channels through the real client package (Phoenix JSON frames):
// joins authorised by the caller's own live_roast_sessions row, broadcasts to
// the other sockets only, the HTTP fallback, and the relay between two
// instances sharing one PostgreSQL database. Channels end with the session
// of their token; storage failures and caps are answered, not left hanging.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import WebSocket from 'ws';
import { cloudEngines, latestMail, nodeClient, rawRequest, signedUpClient, spawnCloud, startCloud } from './cloud.js';

function subscribe(client, topic, received = []) {
  const channel = client.channel(topic);
  channel.on('broadcast', { event: 'data_point' }, (message) => received.push(message));
  const statuses = [];
  const settled = new Promise((resolve) => {
    channel.subscribe((status, error) => {
      statuses.push(error ? `${status}: ${error.message}` : status);
      if (status !== 'CLOSED') resolve(statuses[statuses.length - 1]);
    });
  });
  return { channel, received, statuses, settled };
}

async function until(predicate, what, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  while (!predicate()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

async function closeAll(...clients) {
  for (const client of clients) {
    await client.removeAllChannels();
    client.realtime.disconnect();
  }
}

async function announce(owner, sessionId) {
  const { error } = await owner.client
    .from('live_roast_sessions')
    .insert({ session_id: sessionId, user_id: owner.user.id, source_device: 'desktop', status: 'active' });
  assert.equal(error, null);
}

// A raw realtime socket speaking JSON frames, as the holder of a stale token
// would use it; resolves once open.
function openSocket(cloud) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(`${cloud.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${cloud.key}&vsn=1.0.0`);
    const frames = [];
    const raw = { socket, frames, send: (frame) => socket.send(JSON.stringify(frame)) };
    raw.closed = new Promise((done) => socket.on('close', (code) => done(code)));
    socket.on('message', (data) => frames.push(JSON.parse(String(data))));
    socket.on('open', () => resolve(raw));
    socket.on('error', reject);
  });
}

// Sends a frame and resolves with the payload of the reply to its ref.
async function ask(raw, frame) {
  const replyTo = (f) => f.event === 'phx_reply' && f.ref === frame.ref;
  raw.send(frame);
  await until(() => raw.frames.some(replyTo), `the reply to ${frame.event} ${frame.ref}`);
  return raw.frames.find(replyTo).payload;
}

const joinFrame = (topic, token, ref, ack = false) => ({
  topic: `realtime:${topic}`,
  event: 'phx_join',
  payload: { config: { broadcast: { ack, self: false }, presence: { key: '', enabled: false }, postgres_changes: [], private: false }, access_token: token },
  ref,
  join_ref: ref,
});
const heartbeat = (ref) => ({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref });
const broadcastFrame = (topic, event, payload, ref, joinRef) => ({
  topic: `realtime:${topic}`,
  event: 'broadcast',
  payload: { type: 'broadcast', event, payload },
  ref,
  join_ref: joinRef,
});
const closedOn = (raw, topic) => raw.frames.some((f) => f.topic === `realtime:${topic}` && f.event === 'phx_close');
const broadcastsTo = (raw) => raw.frames.filter((f) => f.event === 'broadcast');

async function accessTokenOf(client) {
  return (await client.auth.getSession()).data.session.access_token;
}

// The ways a session ends while its access token has not expired yet. Each
// runs on `cloud` for `owner` and ends the session of `device` (signed in to
// the same account), and gives a client whose session lives on, and whether
// the owner's own first session is among the ended ones.
const sessionEndings = [
  {
    how: 'a password change on another device',
    endsOwnersSession: false,
    async end(cloud, owner) {
      const { error } = await owner.client.auth.updateUser({ password: 'changed-secret' });
      assert.equal(error, null);
      return owner.client;
    },
  },
  {
    how: 'a sign-out of the other sessions',
    endsOwnersSession: false,
    async end(cloud, owner) {
      const { error } = await owner.client.auth.signOut({ scope: 'others' });
      assert.equal(error, null);
      return owner.client;
    },
  },
  {
    how: 'a second use of a spent refresh token',
    endsOwnersSession: false,
    async end(cloud, owner, device) {
      const refresh = (token) => rawRequest(cloud, '/auth/v1/token?grant_type=refresh_token', { method: 'POST', body: { refresh_token: token } });
      const first = await refresh(device.refresh_token);
      assert.equal(first.status, 200);
      assert.equal((await refresh(first.json.refresh_token)).status, 200);
      const reused = await refresh(device.refresh_token);
      assert.equal(reused.json?.code, 'refresh_token_already_used');
      return owner.client;
    },
  },
  {
    how: 'a used recovery link',
    endsOwnersSession: true,
    async end(cloud, owner) {
      const asked = await rawRequest(cloud, `/auth/v1/recover?redirect_to=${encodeURIComponent('http://127.0.0.1:1430/')}`, {
        method: 'POST',
        body: { email: owner.email },
      });
      assert.equal(asked.status, 200);
      const { link } = latestMail(cloud.outbox);
      const verified = await fetch(link, { redirect: 'manual' });
      assert.equal(verified.status, 303);
      const fragment = new URLSearchParams(new URL(verified.headers.get('location')).hash.slice(1));
      const recovered = nodeClient(cloud);
      const { error } = await recovered.auth.setSession({
        access_token: fragment.get('access_token'),
        refresh_token: fragment.get('refresh_token'),
      });
      assert.equal(error, null);
      return recovered;
    },
  },
];

// For each ending: a socket of another device joined with a token of the
// session that ends (on `victimCloud`) gets phx_close at once, and then can
// neither send into the channel nor hear it; the account's live session still
// uses the channel. The session ends through `actorCloud`.
async function checkEndedSessionsCloseTheirChannels(victimCloud, actorCloud) {
  for (const { how, endsOwnersSession, end } of sessionEndings) {
    const owner = await signedUpClient(actorCloud, { tag: 'ending' });
    const sessionId = randomUUID();
    await announce(owner, sessionId);
    const topic = `live-session:${sessionId}`;
    const device = nodeClient(victimCloud);
    const signedIn = await device.auth.signInWithPassword({ email: owner.email, password: owner.password });
    assert.equal(signedIn.error, null);
    const stale = await openSocket(victimCloud);
    assert.equal((await ask(stale, joinFrame(topic, signedIn.data.session.access_token, '1', true))).status, 'ok', how);
    const bystander = await openSocket(victimCloud);
    assert.equal((await ask(bystander, joinFrame(topic, owner.session.access_token, '1'))).status, 'ok', how);

    const kept = await end(actorCloud, owner, signedIn.data.session);
    await until(() => closedOn(stale, topic), `phx_close after ${how}`);
    if (endsOwnersSession) await until(() => closedOn(bystander, topic), `phx_close of the owner's first session after ${how}`);

    const keptChannel = kept.channel(topic);
    const heard = [];
    keptChannel.on('broadcast', { event: '*' }, (message) => heard.push(message));
    const subscribed = new Promise((resolve) => keptChannel.subscribe((status) => status !== 'CLOSED' && resolve(status)));
    assert.equal(await subscribed, 'SUBSCRIBED', how);

    // The forged acknowledgement is refused and reaches nobody.
    const forged = await ask(stale, broadcastFrame(topic, 'handoff_ack', { accepted: true }, '2', '1'));
    assert.equal(forged.status, 'error', how);
    const witness = await openSocket(victimCloud);
    assert.equal((await ask(witness, joinFrame(topic, await accessTokenOf(kept), '1'))).status, 'ok', how);
    witness.send(broadcastFrame(topic, 'data_point', { bt: 180 }, null, '1'));
    await until(() => heard.length > 0, `the live session's broadcast after ${how}`);
    assert.deepEqual(heard.map((m) => m.event), ['data_point'], how);

    // Nor does the ended socket hear the channel any more.
    assert.equal((await ask(stale, heartbeat('3'))).status, 'ok');
    assert.deepEqual(broadcastsTo(stale), [], how);
    if (endsOwnersSession) {
      assert.equal((await ask(bystander, heartbeat('2'))).status, 'ok');
      assert.deepEqual(broadcastsTo(bystander), [], how);
    } else {
      await until(() => broadcastsTo(bystander).length === 1, `the bystander's broadcast after ${how}`);
      assert.equal(closedOn(bystander, topic), false, how);
    }
    for (const raw of [stale, bystander, witness]) raw.socket.close();
    await closeAll(kept, device);
  }
}

// Makes the storage fail the join's ownership read, and back.
function ownersTableSwitch(cloud) {
  if (cloud.engine === 'postgres') {
    const superuser = (sql) => cloud.postgres.psql(sql, 'postgres', 'brimvale');
    return {
      fail: () => superuser('REVOKE SELECT ON live_session_owners FROM brimvale_request'),
      restore: () => superuser('GRANT SELECT ON live_session_owners TO brimvale_request'),
    };
  }
  const sqlite = (sql) => execFileSync('sqlite3', ['-cmd', '.timeout 5000', join(cloud.folder, 'cloud.db'), sql], { encoding: 'utf8' });
  return {
    fail: () => sqlite('ALTER TABLE live_session_owners RENAME TO live_session_owners_away'),
    restore: () => sqlite('ALTER TABLE live_session_owners_away RENAME TO live_session_owners'),
  };
}

for (const engine of cloudEngines) {
  describe(`realtime on ${engine}`, () => {
    let cloud;
    let owner;
    before(async () => {
      cloud = await startCloud({ engine });
      owner = await signedUpClient(cloud, { tag: 'owner' });
    });
    after(async () => {
      await cloud?.stop();
    });

    test('two devices of the owner subscribe; a broadcast reaches the other socket only; leaving reports CLOSED', async () => {
      const sessionId = randomUUID();
      await announce(owner, sessionId);
      const sender = owner.client;
      const receiver = nodeClient(cloud);
      await receiver.auth.signInWithPassword({ email: owner.email, password: owner.password });
      const third = nodeClient(cloud);
      await third.auth.signInWithPassword({ email: owner.email, password: owner.password });

      const out = subscribe(sender, `live-session:${sessionId}`);
      const inbound = subscribe(receiver, `live-session:${sessionId}`);
      const elsewhere = subscribe(third, `live-session:${randomUUID()}`); // another topic: refused, hears nothing
      assert.equal(await out.settled, 'SUBSCRIBED');
      assert.equal(await inbound.settled, 'SUBSCRIBED');
      assert.match(await elsewhere.settled, /CHANNEL_ERROR: unauthorized/);

      const sent = await out.channel.send({ type: 'broadcast', event: 'data_point', payload: { timestamp: 12.5, bt: 180.1 } });
      assert.equal(sent, 'ok');
      await until(() => inbound.received.length === 1, 'the broadcast');
      assert.deepEqual(inbound.received[0], { type: 'broadcast', event: 'data_point', payload: { timestamp: 12.5, bt: 180.1 } });
      await new Promise((r) => setTimeout(r, 200));
      assert.equal(out.received.length, 0, 'not echoed to the sender');
      assert.equal(elsewhere.received.length, 0);

      await receiver.removeChannel(inbound.channel);
      assert.ok(inbound.statuses.includes('CLOSED'));
      await closeAll(sender, receiver, third);
    });

    test('a stranger cannot join the owner\'s channel, and neither can the publishable key', async () => {
      const sessionId = randomUUID();
      await announce(owner, sessionId);
      const stranger = await signedUpClient(cloud, { tag: 'stranger' });
      const theirs = subscribe(stranger.client, `live-session:${sessionId}`);
      assert.match(await theirs.settled, /CHANNEL_ERROR: unauthorized/);
      const anonymous = nodeClient(cloud);
      const anon = subscribe(anonymous, `live-session:${sessionId}`);
      assert.match(await anon.settled, /CHANNEL_ERROR: unauthorized/);

      // The owner's broadcasts never reach the refused sockets.
      const mine = subscribe(owner.client, `live-session:${sessionId}`);
      assert.equal(await mine.settled, 'SUBSCRIBED');
      await mine.channel.send({ type: 'broadcast', event: 'data_point', payload: { n: 1 } });
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(theirs.received.length + anon.received.length, 0);
      await closeAll(stranger.client, anonymous, owner.client);
    });

    test('one socket never mixes accounts, yet passes to the next user once its channels are left', async () => {
      const mine = randomUUID();
      await announce(owner, mine);
      const other = await signedUpClient(cloud, { tag: 'next' });
      const theirs = randomUUID();
      await announce(other, theirs);
      const wsUrl = `${cloud.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${cloud.key}&vsn=1.0.0`;
      const socket = new WebSocket(wsUrl);
      await new Promise((resolve) => socket.on('open', resolve));
      const replies = [];
      socket.on('message', (data) => replies.push(JSON.parse(String(data))));
      const ask = async (frame) => {
        const count = replies.length;
        socket.send(JSON.stringify(frame));
        await until(() => replies.length > count, frame.event);
        return replies[replies.length - 1].payload.status;
      };
      const join = (topic, token, ref) => ({ topic, event: 'phx_join', payload: { access_token: token }, ref, join_ref: ref });
      const ownerToken = (await owner.client.auth.getSession()).data.session.access_token;
      const otherToken = other.session.access_token;
      assert.equal(await ask(join(`realtime:live-session:${mine}`, ownerToken, '1')), 'ok');
      assert.equal(await ask(join(`realtime:live-session:${theirs}`, otherToken, '2')), 'error');
      assert.equal(await ask({ topic: `realtime:live-session:${mine}`, event: 'phx_leave', payload: {}, ref: '3', join_ref: '1' }), 'ok');
      assert.equal(await ask(join(`realtime:live-session:${theirs}`, otherToken, '4')), 'ok');
      socket.close();
    });

    test('HTTP fallback broadcast reaches subscribers; a stranger\'s is refused', async () => {
      const sessionId = randomUUID();
      await announce(owner, sessionId);
      const listener = nodeClient(cloud);
      await listener.auth.signInWithPassword({ email: owner.email, password: owner.password });
      const inbound = subscribe(listener, `live-session:${sessionId}`);
      assert.equal(await inbound.settled, 'SUBSCRIBED');

      const token = (await owner.client.auth.getSession()).data.session.access_token;
      const messages = [{ topic: `live-session:${sessionId}`, event: 'data_point', payload: { t: 2 }, private: false }];
      const ok = await rawRequest(cloud, '/realtime/v1/api/broadcast', { method: 'POST', token, body: { messages } });
      assert.equal(ok.status, 202);
      await until(() => inbound.received.length === 1, 'the fallback broadcast');
      assert.deepEqual(inbound.received[0].payload, { t: 2 });

      const stranger = await signedUpClient(cloud, { tag: 'stranger' });
      const strangerToken = stranger.session.access_token;
      const refused = await rawRequest(cloud, '/realtime/v1/api/broadcast', { method: 'POST', token: strangerToken, body: { messages } });
      assert.equal(refused.status, 403);
      const anonymous = await rawRequest(cloud, '/realtime/v1/api/broadcast', { method: 'POST', body: { messages } });
      assert.equal(anonymous.status, 401);
      await new Promise((r) => setTimeout(r, 200));
      assert.equal(inbound.received.length, 1);
      await closeAll(listener);
    });

    test('the socket refuses a wrong key, another serializer version, a foreign origin and non-JSON frames', async () => {
      const wsUrl = cloud.url.replace('http', 'ws');
      const outcome = (url, options) =>
        new Promise((resolve) => {
          const socket = new WebSocket(url, options);
          socket.on('open', () => resolve({ open: true, socket }));
          socket.on('unexpected-response', (_, response) => resolve({ status: response.statusCode }));
          socket.on('error', () => resolve({ error: true }));
        });
      assert.equal((await outcome(`${wsUrl}/realtime/v1/websocket?apikey=wrong&vsn=1.0.0`)).status, 401);
      assert.equal((await outcome(`${wsUrl}/realtime/v1/websocket?apikey=${cloud.key}&vsn=2.0.0`)).status, 400);
      const foreign = await outcome(`${wsUrl}/realtime/v1/websocket?apikey=${cloud.key}&vsn=1.0.0`, { origin: 'https://evil.example' });
      assert.equal(foreign.status, 403);

      const { open, socket } = await outcome(`${wsUrl}/realtime/v1/websocket?apikey=${cloud.key}&vsn=1.0.0`, {
        origin: 'http://127.0.0.1:1430',
      });
      assert.ok(open);
      const replies = [];
      socket.on('message', (data) => replies.push(JSON.parse(String(data))));
      socket.send(JSON.stringify({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: '1' }));
      await until(() => replies.length === 1, 'the heartbeat reply');
      assert.deepEqual(replies[0], { topic: 'phoenix', event: 'phx_reply', payload: { status: 'ok', response: {} }, ref: '1', join_ref: null });
      const closed = new Promise((resolve) => socket.on('close', (code) => resolve(code)));
      socket.send('[null,"2","phoenix","heartbeat",{}]');
      assert.equal(await closed, 1003);
    });

    test('ending a session closes at once the channels joined with its token', async () => {
      await checkEndedSessionsCloseTheirChannels(cloud, cloud);
    });

    test('a channel goes with the session of its newest token', async () => {
      const sessionId = randomUUID();
      const user = await signedUpClient(cloud, { tag: 'newest' });
      await announce(user, sessionId);
      const topic = `live-session:${sessionId}`;
      const device = nodeClient(cloud);
      const signedIn = await device.auth.signInWithPassword({ email: user.email, password: user.password });
      const raw = await openSocket(cloud);
      assert.equal((await ask(raw, joinFrame(topic, signedIn.data.session.access_token, '1'))).status, 'ok');
      raw.send({ topic: `realtime:${topic}`, event: 'access_token', payload: { access_token: user.session.access_token }, ref: '2', join_ref: '1' });
      assert.equal((await ask(raw, heartbeat('3'))).status, 'ok');

      // The joining token's session ends: the channel now rests on the other one and stays.
      assert.equal((await user.client.auth.signOut({ scope: 'others' })).error, null);
      const witness = await openSocket(cloud);
      assert.equal((await ask(witness, joinFrame(topic, user.session.access_token, '1'))).status, 'ok');
      witness.send(broadcastFrame(topic, 'data_point', { bt: 181 }, null, '1'));
      await until(() => broadcastsTo(raw).length === 1, 'the broadcast on the updated channel');
      assert.equal(closedOn(raw, topic), false);

      // The session of its newest token ends: now it closes.
      assert.equal((await user.client.auth.signOut({ scope: 'local' })).error, null);
      await until(() => closedOn(raw, topic), 'phx_close after the newest token\'s session ended');
      raw.socket.close();
      witness.socket.close();
      await closeAll(device);
    });

    test('a join or a token update that meets a storage failure is answered, and the socket goes on', async () => {
      const sessionId = randomUUID();
      await announce(owner, sessionId);
      const topic = `live-session:${sessionId}`;
      const token = await accessTokenOf(owner.client);
      const raw = await openSocket(cloud);
      const joined = await openSocket(cloud);
      assert.equal((await ask(joined, joinFrame(topic, token, '1'))).status, 'ok');
      const storage = ownersTableSwitch(cloud);
      storage.fail();
      try {
        assert.deepEqual(await ask(raw, joinFrame(topic, token, '1')), { status: 'error', response: { reason: 'temporarily unavailable' } });
        assert.equal((await ask(raw, heartbeat('2'))).status, 'ok');
        // A token that cannot be checked does not keep the channel: the client rejoins on phx_error.
        joined.send({ topic: `realtime:${topic}`, event: 'access_token', payload: { access_token: token }, ref: '2', join_ref: '1' });
        assert.equal((await ask(joined, heartbeat('3'))).status, 'ok');
        assert.ok(joined.frames.some((f) => f.topic === `realtime:${topic}` && f.event === 'phx_error'));
      } finally {
        storage.restore();
      }
      assert.equal((await ask(raw, joinFrame(topic, token, '3'))).status, 'ok');
      assert.equal((await ask(joined, joinFrame(topic, token, '4'))).status, 'ok');
      raw.socket.close();
      joined.socket.close();
    });

    test('a socket joins at most 10 channels: one more gets an error reply and the socket stays open', async () => {
      const topics = [];
      for (let i = 0; i < 11; i++) {
        const sessionId = randomUUID();
        await announce(owner, sessionId);
        topics.push(`live-session:${sessionId}`);
      }
      const token = await accessTokenOf(owner.client);
      const raw = await openSocket(cloud);
      for (let i = 0; i < 10; i++) assert.equal((await ask(raw, joinFrame(topics[i], token, `${i + 1}`))).status, 'ok', `join ${i + 1}`);
      // Joining a joined topic again replaces that channel: no extra one.
      assert.equal((await ask(raw, joinFrame(topics[0], token, '11'))).status, 'ok');
      const over = await ask(raw, joinFrame(topics[10], token, '12'));
      assert.deepEqual(over, { status: 'error', response: { reason: 'too many channels on this socket' } });
      assert.equal((await ask(raw, heartbeat('13'))).status, 'ok');
      assert.equal((await ask(raw, { topic: `realtime:${topics[1]}`, event: 'phx_leave', payload: {}, ref: '14', join_ref: '2' })).status, 'ok');
      assert.equal((await ask(raw, joinFrame(topics[10], token, '15'))).status, 'ok');
      raw.socket.close();
    });

    test('the HTTP broadcast takes at most 100 messages and 10 topics a request', async () => {
      const user = await signedUpClient(cloud, { tag: 'batch' });
      const topics = [];
      for (let i = 0; i < 11; i++) {
        const sessionId = randomUUID();
        await announce(user, sessionId);
        topics.push(`live-session:${sessionId}`);
      }
      const listener = await openSocket(cloud);
      assert.equal((await ask(listener, joinFrame(topics[0], user.session.access_token, '1'))).status, 'ok');
      const post = (messages) =>
        rawRequest(cloud, '/realtime/v1/api/broadcast', { method: 'POST', token: user.session.access_token, body: { messages } });
      const message = (topic, n) => ({ topic, event: 'data_point', payload: { n }, private: false });

      const cases = [
        ['101 messages', Array.from({ length: 101 }, (_, n) => message(topics[0], n))],
        ['11 topics', topics.map((topic, n) => message(topic, n))],
      ];
      for (const [what, messages] of cases) {
        const refused = await post(messages);
        assert.equal(refused.status, 413, `${what}: ${refused.text}`);
      }
      // Up to the caps, every message arrives, in order, and on its own topic only.
      const full = Array.from({ length: 100 }, (_, n) => message(topics[n % 10], n));
      assert.equal((await post(full)).status, 202);
      await until(() => broadcastsTo(listener).length === 10, 'the listener\'s ten messages');
      assert.equal((await ask(listener, heartbeat('2'))).status, 'ok');
      assert.deepEqual(broadcastsTo(listener).map((f) => f.payload.payload.n), [0, 10, 20, 30, 40, 50, 60, 70, 80, 90]);
      listener.socket.close();
    });

    test('the HTTP broadcast draws on a per-user message budget like a socket\'s', async () => {
      const user = await signedUpClient(cloud, { tag: 'budget' });
      const sessionId = randomUUID();
      await announce(user, sessionId);
      const messages = Array.from({ length: 100 }, (_, n) => ({ topic: `live-session:${sessionId}`, event: 'data_point', payload: { n } }));
      // 2,500 at once, then 100 a second: the loop outruns the refill long before 60 requests.
      const statuses = [];
      while (statuses.at(-1) !== 429 && statuses.length < 60) {
        statuses.push((await rawRequest(cloud, '/realtime/v1/api/broadcast', { method: 'POST', token: user.session.access_token, body: { messages } })).status);
      }
      assert.equal(statuses.at(-1), 429);
      assert.ok(statuses.length > 25, `the first 25 requests pass: ${statuses}`);
      assert.ok(statuses.slice(0, -1).every((status) => status === 202), String(statuses));
      // Another user is not held back.
      const other = await signedUpClient(cloud, { tag: 'budget' });
      const theirs = randomUUID();
      await announce(other, theirs);
      const single = [{ topic: `live-session:${theirs}`, event: 'data_point', payload: {} }];
      assert.equal((await rawRequest(cloud, '/realtime/v1/api/broadcast', { method: 'POST', token: other.session.access_token, body: { messages: single } })).status, 202);
    });
  });
}

if (cloudEngines.includes('postgres')) {
  describe('two instances on one PostgreSQL database', () => {
    let first;
    let second;
    before(async () => {
      first = await startCloud({ engine: 'postgres' });
      second = await spawnCloud(first.storageArgs);
    });
    after(async () => {
      await second?.stop();
      await first?.stop();
    });

    test('they share accounts and tokens, and relay a broadcast from one to a subscriber on the other', async () => {
      const owner = await signedUpClient(first, { tag: 'owner' });
      const elsewhere = nodeClient(second);
      const signedIn = await elsewhere.auth.signInWithPassword({ email: owner.email, password: owner.password });
      assert.equal(signedIn.error, null);
      // A token made by one instance is good on the other: one shared secret.
      const token = owner.session.access_token;
      assert.equal((await rawRequest(second, '/auth/v1/user', { token })).status, 200);

      const sessionId = randomUUID();
      await announce(owner, sessionId);
      const inbound = subscribe(elsewhere, `live-session:${sessionId}`);
      const out = subscribe(owner.client, `live-session:${sessionId}`);
      assert.equal(await inbound.settled, 'SUBSCRIBED');
      assert.equal(await out.settled, 'SUBSCRIBED');
      await out.channel.send({ type: 'broadcast', event: 'data_point', payload: { bt: 201.5 } });
      // Frames larger than a NOTIFY payload travel too.
      const big = { points: Array.from({ length: 2000 }, (_, i) => [i, 150 + i / 10]) };
      await out.channel.send({ type: 'broadcast', event: 'data_point', payload: big });
      await until(() => inbound.received.length === 2, 'the relayed broadcasts', 10000);
      assert.deepEqual(inbound.received[0].payload, { bt: 201.5 });
      assert.deepEqual(inbound.received[1].payload, big);
      await closeAll(owner.client, elsewhere);
    });

    test('ending a session on one instance closes at once its channels on the other', async () => {
      await checkEndedSessionsCloseTheirChannels(second, first);
    });
  });
}
