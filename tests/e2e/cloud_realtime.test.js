// Hand-over channels through the real client package (Phoenix JSON frames):
// joins authorised by the caller's own live_roast_sessions row, broadcasts to
// the other sockets only, the HTTP fallback, and the relay between two
// instances sharing one PostgreSQL database.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import WebSocket from 'ws';
import { cloudEngines, nodeClient, rawRequest, signedUpClient, spawnCloud, startCloud } from './cloud.js';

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
  });
}
