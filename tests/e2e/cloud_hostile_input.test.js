// brimvale-cloud tried as an attacker would, on both engines: input that
// would crash or exhaust it, header injection through return addresses,
// malformed values that must be refused as the client's fault, durability and
// upkeep of what it keeps, and the caps on connections and realtime traffic.
// A real hand-over (hours of points sent back to back) must still pass every cap.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { chmodSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import WebSocket from 'ws';
import { cloudEngines, latestMail, rawRequest, signedUpClient, spawnCloud, startCloud } from './cloud.js';

const deepJson = (levels) => '['.repeat(levels) + ']'.repeat(levels);

async function until(predicate, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (!(await predicate())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// SQL straight on the service's database, past its checks (and RLS).
function databaseOf(cloud) {
  if (cloud.engine === 'postgres') return (sql) => cloud.postgres.psql(sql, 'postgres', 'brimvale').trim();
  return (sql) => execFileSync('sqlite3', [join(cloud.folder, 'cloud.db'), sql], { encoding: 'utf8' }).trim();
}

// A raw realtime socket speaking JSON frames; resolves once open.
function openSocket(cloud) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(`${cloud.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${cloud.key}&vsn=1.0.0`);
    const frames = [];
    const raw = { socket, frames, send: (frame) => socket.send(JSON.stringify(frame)) };
    raw.closed = new Promise((done) =>
      socket.on('close', (code, reason) => {
        raw.reason = String(reason);
        done(code);
      }),
    );
    socket.on('message', (data) => frames.push(JSON.parse(String(data))));
    socket.on('open', () => resolve(raw));
    socket.on('error', reject);
  });
}

async function announce(owner, sessionId) {
  const { error } = await owner.client
    .from('live_roast_sessions')
    .insert({ session_id: sessionId, user_id: owner.user.id, source_device: 'desktop', status: 'active' });
  assert.equal(error, null);
}

async function joinRaw(cloud, owner, topic, ref = '1') {
  const raw = await openSocket(cloud);
  raw.send({ topic: `realtime:${topic}`, event: 'phx_join', payload: { config: { broadcast: { self: false } }, access_token: owner.session.access_token }, ref, join_ref: ref });
  await until(() => raw.frames.some((f) => f.ref === ref), 'the join reply');
  assert.equal(raw.frames.find((f) => f.ref === ref).payload.status, 'ok');
  return raw;
}

// One point of a live recording as the interface sends it, with a raw S7 block.
function recordedPoint(i, sessionId) {
  const t = i / 10;
  return {
    sessionId, timestamp: t, bt: 150 + (i % 500) / 10, et: 200 + (i % 300) / 10, ror: 9.5, airRor: null,
    power: 70, airflow: 40, drumSpeed: 55, pressure: null,
    dbBlocks: [{
      dbNumber: 1, byteCount: 40, rawHex: '43160000431f8000'.repeat(5),
      parsed: { bt: 150.5, et: 201.2, power: 70, airflow: 40, drum: 55, inlet: 230.1, exhaust: 180.4, flame: 1 },
    }],
  };
}

for (const engine of cloudEngines) {
  describe(`hostile input on ${engine}`, () => {
    let cloud;
    let owner;
    let db;
    before(async () => {
      cloud = await startCloud({ engine });
      owner = await signedUpClient(cloud, { tag: 'owner' });
      db = databaseOf(cloud);
    });
    after(async () => {
      await cloud?.stop();
    });

    const alive = async () => {
      assert.equal(cloud.child.exitCode, null, `the service is still running; stderr: ${cloud.stderr()}`);
      assert.equal((await rawRequest(cloud, '/rest/v1/manufacturers?select=id&limit=1')).status, 200);
    };

    test('deeply nested JSON is refused wherever JSON enters, and nothing is written', async () => {
      const deep = deepJson(100000);
      const token = owner.session.access_token;
      const id = randomUUID();
      const email = `deep-${randomUUID()}@example.com`;
      const sessionId = randomUUID();
      await announce(owner, sessionId);
      const cases = [
        ['sign-up metadata (public key only)', 'POST', '/auth/v1/signup', `{"email":"${email}","password":"secret1","data":${deep}}`, undefined],
        ['account metadata', 'PUT', '/auth/v1/user', `{"data":{"x":${deep}}}`, token],
        ['a JSON column of a new row', 'POST', '/rest/v1/roast_sessions', `{"id":"${id}","data_points_json":${deep}}`, token],
        ['a whole body', 'POST', '/rest/v1/roast_sessions', deep, token],
        ['an update', 'PATCH', `/rest/v1/roast_sessions?id=eq.${id}`, `{"events_json":${deep}}`, token],
        ['the HTTP broadcast', 'POST', '/realtime/v1/api/broadcast', `{"messages":[{"topic":"live-session:${sessionId}","event":"e","payload":${deep}}]}`, token],
      ];
      for (const [what, method, path, body, bearer] of cases) {
        const response = await rawRequest(cloud, path, { method, body, token: bearer });
        assert.equal(response.status, 400, `${what}: ${response.text}`);
      }
      assert.equal(db(`SELECT count(*) FROM auth_users WHERE email = '${email}'`), '0');
      assert.equal(db(`SELECT count(*) FROM roast_sessions WHERE id = '${id}'`), '0');
      assert.equal(db(`SELECT user_metadata FROM auth_users WHERE id = '${owner.user.id}'`), '{"name":"Op"}');

      // A heartbeat whose ref nests deep, from a socket that joined nothing.
      const raw = await openSocket(cloud);
      raw.socket.send(`{"topic":"phoenix","event":"heartbeat","payload":{},"ref":${deep}}`);
      assert.equal(await raw.closed, 1003);

      // JSON read back from storage that nests too deep (written past the service) comes back as text.
      const stored = randomUUID();
      assert.equal((await rawRequest(cloud, '/rest/v1/roast_sessions', { method: 'POST', token, body: { id: stored } })).status, 201);
      db(`UPDATE roast_sessions SET events_json = '${deepJson(60000)}' WHERE id = '${stored}'`);
      const read = await rawRequest(cloud, `/rest/v1/roast_sessions?select=events_json&id=eq.${stored}`, { token });
      assert.equal(read.status, 200);
      assert.equal(read.json[0].events_json, deepJson(60000));
      await alive();
    });

    test('malformed values get 4xx errors, never 500, and nothing is written', async () => {
      const token = owner.session.access_token;
      const id = randomUUID();
      const merge = { Prefer: 'resolution=merge-duplicates' };
      const cases = [
        ['invalid UTF-8 quoted back in a number filter', 'GET', '/rest/v1/roast_sessions?rating=eq.%FF', undefined, {}, '22P02'],
        ['invalid UTF-8 in a text filter', 'GET', '/rest/v1/roast_sessions?notes=eq.%FF%FE', undefined, {}, '22021'],
        ['NUL in a text filter', 'GET', '/rest/v1/roast_sessions?notes=eq.before%00after', undefined, {}, '22021'],
        ['NUL in a text value', 'POST', '/rest/v1/roast_sessions', { id, notes: 'before\u0000after' }, {}, '22021'],
        ['NUL in a key', 'POST', '/rest/v1/roast_sessions', { id: `${id}\u0000x` }, {}, '22021'],
        ['one upsert naming the same id twice', 'POST', '/rest/v1/roast_sessions?on_conflict=id', [{ id, notes: 'a' }, { id, notes: 'b' }], merge, '21000'],
      ];
      for (const [what, method, path, body, headers, code] of cases) {
        const response = await rawRequest(cloud, path, { method, body, token, headers });
        assert.equal(response.status, 400, `${what}: ${response.text}`);
        assert.equal(response.json?.code, code, what);
      }
      assert.equal(db(`SELECT count(*) FROM roast_sessions WHERE id LIKE '${id}%'`), '0');

      // A join whose config is not an object gets an error reply; the socket stays usable.
      const sessionId = randomUUID();
      await announce(owner, sessionId);
      const raw = await openSocket(cloud);
      const payloads = [{ config: 'x' }, { config: { broadcast: 5 } }];
      payloads.forEach((payload, i) =>
        raw.send({ topic: `realtime:live-session:${sessionId}`, event: 'phx_join', payload: { ...payload, access_token: token }, ref: `${i + 1}` }),
      );
      raw.send({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: 'hb' });
      await until(() => raw.frames.some((f) => f.ref === 'hb'), 'the heartbeat reply');
      for (const i of [1, 2]) assert.equal(raw.frames.find((f) => f.ref === `${i}`)?.payload.status, 'error', `join ${i}`);
      raw.socket.close();
      await alive();
    });

    test('a fractional start delay is stored as sent', async () => {
      const { error } = await owner.client
        .from('general_settings')
        .upsert({ user_id: owner.user.id, start_delay_enabled: true, start_delay_seconds: 2.5 }, { onConflict: 'user_id' });
      assert.equal(error, null);
      const { data } = await owner.client.from('general_settings').select('start_delay_seconds').eq('user_id', owner.user.id).single();
      assert.equal(data.start_delay_seconds, 2.5);
    });

    test('return addresses with line breaks or spaces never reach a header, and a refused one spends no link', async () => {
      const good = 'http://127.0.0.1:1430/';
      const injected = ['%0D%0ASet-Cookie:%20hijack=1', '%0ASet-Cookie:%20hijack=1', '%20x', '%09x', '%00', '%7F'];
      for (const tail of injected) {
        const verify = await fetch(`${cloud.url}/auth/v1/verify?token=bogus&type=recovery&redirect_to=http://127.0.0.1:1430/${tail}`, { redirect: 'manual' });
        assert.equal(verify.status, 400, tail);
        assert.equal(verify.headers.get('set-cookie'), null, tail);
        const recover = await rawRequest(cloud, `/auth/v1/recover?redirect_to=http://127.0.0.1:1430/${tail}`, { method: 'POST', body: { email: owner.email } });
        assert.equal(recover.status, 400, tail);
      }
      assert.equal(latestMail(cloud.outbox), null, 'no mail went out');

      const { email } = await signedUpClient(cloud, { tag: 'reset' });
      assert.equal((await rawRequest(cloud, `/auth/v1/recover?redirect_to=${encodeURIComponent(good)}`, { method: 'POST', body: { email } })).status, 200);
      const link = latestMail(cloud.outbox).link;
      const refused = await fetch(`${link.replace(/redirect_to=[^&]*/, '')}&redirect_to=${encodeURIComponent(good)}%0D%0AX:1`, { redirect: 'manual' });
      assert.equal(refused.status, 400);
      // Characters outside a URL are percent-encoded in Location.
      const used = await fetch(`${link.replace(/redirect_to=[^&]*/, '')}&redirect_to=${encodeURIComponent(`${good}é"<x>`)}`, { redirect: 'manual' });
      assert.equal(used.status, 303);
      assert.match(used.headers.get('location'), /^http:\/\/127\.0\.0\.1:1430\/%C3%A9%22%3Cx%3E#access_token=/);
    });

    test('reset mails are limited per address, known or not', async () => {
      for (const email of [owner.email, `nobody-${randomUUID()}@example.com`]) {
        const statuses = [];
        for (let i = 0; i < 5; i++) {
          statuses.push((await rawRequest(cloud, '/auth/v1/recover', { method: 'POST', body: { email } })).status);
        }
        assert.deepEqual(statuses, [200, 200, 200, 429, 429], email);
      }
      // Three to the known address, one from the previous test, none to the unknown one.
      assert.equal(readdirSync(cloud.outbox).filter((name) => name.endsWith('.eml')).length, 4);
    });

    test('a whole hand-over passes the realtime caps: three hours at 100 ms with raw blocks and a reference curve, back to back', { timeout: 180000 }, async () => {
      const sessionId = randomUUID();
      await announce(owner, sessionId);
      const topic = `live-session:${sessionId}`;
      const receiver = await joinRaw(cloud, owner, topic);
      const sender = await joinRaw(cloud, owner, topic);
      // Hundreds of MiB once parsed: the receiver keeps only the first and the last.
      receiver.socket.removeAllListeners('message');
      let count = 0;
      let first;
      let last;
      receiver.socket.on('message', (data) => {
        count += 1;
        if (count === 1) first = JSON.parse(String(data));
        last = data;
      });

      const points = Array.from({ length: 3 * 3600 * 10 }, (_, i) => recordedPoint(i, sessionId));
      const series = (f) => Array.from({ length: points.length }, (_, i) => Math.round(f(i) * 10) / 10);
      const context = {
        session: { id: sessionId, beanName: 'Bean' },
        profile: null,
        referenceCurve: { id: 'ref', timeSeries: series((i) => i / 10), btSeries: series((i) => 150 + (i % 700) / 7), etSeries: series((i) => 220 - (i % 500) / 5) },
        roaster: null, eventSettings: {}, dataOffset: null, elapsedTime: 10800, firstCrackTime: null, sourceDevice: 'desktop',
      };
      const frame = (event, payload) => JSON.stringify({ topic: `realtime:${topic}`, event: 'broadcast', payload: { type: 'broadcast', event, payload }, ref: null, join_ref: '1' });
      const totalChunks = points.length / 100;
      let bytes = 0;
      const messages = [frame('handoff_context', context)];
      for (let i = 0; i < totalChunks; i++) {
        messages.push(frame('handoff_data', { chunkIndex: i, totalChunks, dataPoints: points.slice(i * 100, (i + 1) * 100), events: [], controlEvents: [] }));
      }
      for (const message of messages) {
        bytes += message.length;
        sender.socket.send(message);
      }
      await until(() => count === messages.length, `${messages.length} messages (${bytes} bytes)`, 150000);
      assert.ok(bytes > 30 * 1024 * 1024, `a realistic size: ${bytes} bytes`);
      assert.equal(JSON.parse(String(last)).payload.payload.chunkIndex, totalChunks - 1);
      assert.equal(first.payload.payload.referenceCurve.btSeries.length, points.length);
      assert.equal(sender.socket.readyState, WebSocket.OPEN);
      assert.equal(receiver.socket.readyState, WebSocket.OPEN);
      sender.socket.close();
      receiver.socket.close();
    });

    test('a reader that stops reading is closed instead of buffered, and the writer goes on', { timeout: 60000 }, async () => {
      const sessionId = randomUUID();
      await announce(owner, sessionId);
      const topic = `live-session:${sessionId}`;
      const stalled = await joinRaw(cloud, owner, topic);
      const sender = await joinRaw(cloud, owner, topic);
      stalled.socket._socket.pause();
      const big = JSON.stringify({ topic: `realtime:${topic}`, event: 'broadcast', payload: { type: 'broadcast', event: 'x', payload: { fill: 'x'.repeat(1024 * 1024) } }, ref: null });
      for (let i = 0; i < 48; i++) sender.socket.send(big);
      sender.send({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: 'hb' });
      await until(() => sender.frames.some((f) => f.ref === 'hb'), 'the writer\'s heartbeat reply', 30000);
      stalled.socket._socket.resume();
      const code = await stalled.closed;
      assert.ok(code === 1008 || code === 1006, `closed with ${code}`);
      if (code === 1008) assert.equal(stalled.reason, 'the client stopped reading');
      const delivered = stalled.frames.filter((f) => f.event === 'broadcast').length;
      assert.ok(delivered < 48, `${delivered} of 48 delivered before the close`);
      assert.equal(sender.socket.readyState, WebSocket.OPEN);
      sender.socket.close();
    });

    test('a message above 4 MiB closes the socket; an account that floods is cut off', { timeout: 120000 }, async () => {
      const sessionId = randomUUID();
      await announce(owner, sessionId);
      const topic = `live-session:${sessionId}`;
      const huge = await joinRaw(cloud, owner, topic);
      huge.socket.send(JSON.stringify({ topic: `realtime:${topic}`, event: 'broadcast', payload: { fill: 'x'.repeat(4 * 1024 * 1024 + 1) } }));
      // 1009 when the close frame arrives before the rest of the message is sent.
      assert.ok([1009, 1006].includes(await huge.closed));
      assert.equal(huge.frames.filter((f) => f.event === 'broadcast').length, 0);

      // A signed-in socket sending far more than any hand-over, in frames the service answers cheaply.
      const flooder = await signedUpClient(cloud, { tag: 'flood' });
      const floodSession = randomUUID();
      await announce(flooder, floodSession);
      const flood = await joinRaw(cloud, flooder, `live-session:${floodSession}`);
      const chunk = JSON.stringify({ topic: 'phoenix', event: 'heartbeat', payload: { fill: 'x'.repeat(3 * 1024 * 1024) }, ref: null });
      for (let i = 0; i < 150 && flood.socket.readyState === WebSocket.OPEN; i++) {
        flood.socket.send(chunk);
        while (flood.socket.bufferedAmount > 8 * 1024 * 1024 && flood.socket.readyState === WebSocket.OPEN) {
          await new Promise((r) => setTimeout(r, 5));
        }
      }
      assert.equal(await flood.closed, 1008);
      assert.equal(flood.reason, 'too much data');
      // The HTTP broadcast draws on the same allowance.
      const http = await rawRequest(cloud, '/realtime/v1/api/broadcast', {
        method: 'POST',
        token: flooder.session.access_token,
        body: { messages: [{ topic: `live-session:${floodSession}`, event: 'x', payload: { fill: 'x'.repeat(7 * 1024 * 1024) } }] },
      });
      assert.equal(http.status, 429);
    });

    test('a socket that joins no channel is closed after 20 s', { timeout: 60000 }, async () => {
      const raw = await openSocket(cloud);
      const opened = Date.now();
      raw.send({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: '1' });
      assert.equal(await raw.closed, 1008);
      assert.ok(Date.now() - opened >= 19000, 'not before its time');
    });

    if (engine === 'postgres') {
      test('frames relayed through the database are purged soon after, with no later frame needed', { timeout: 60000 }, async () => {
        const sessionId = randomUUID();
        await announce(owner, sessionId);
        const raw = await joinRaw(cloud, owner, `live-session:${sessionId}`);
        raw.socket.send(JSON.stringify({ topic: `realtime:live-session:${sessionId}`, event: 'broadcast', payload: { fill: 'x'.repeat(100000) } }));
        await until(() => db('SELECT count(*) FROM realtime_relay') !== '0', 'the relayed row');
        await until(() => db('SELECT count(*) FROM realtime_relay') === '0', 'its purge', 30000);
        raw.socket.close();
      });
    }
  });

  describe(`storage and start-up on ${engine}`, () => {
    // The service on storage of its own, stopped and started again by the test.
    async function restartable(extraArgs = []) {
      const cloud = await startCloud({ engine, extraArgs });
      let running = cloud;
      return {
        cloud,
        db: databaseOf(cloud),
        current: () => running,
        async restart() {
          await running.child.kill('SIGTERM');
          await new Promise((r) => (running.child.exitCode !== null ? r() : running.child.once('exit', r)));
          running = { ...cloud, ...(await spawnCloud([...cloud.storageArgs, ...extraArgs])) };
          return running;
        },
        async stop() {
          if (running !== cloud) await running.stop();
          await cloud.stop();
        },
      };
    }

    test('refresh tokens spent more than a day ago and used reset links are purged at start', async () => {
      const instance = await restartable();
      try {
        const { db } = instance;
        const user = await signedUpClient(instance.cloud);
        let refresh = user.session.refresh_token;
        for (let i = 0; i < 3; i++) {
          const next = await rawRequest(instance.cloud, '/auth/v1/token?grant_type=refresh_token', { method: 'POST', body: { refresh_token: refresh } });
          assert.equal(next.status, 200);
          refresh = next.json.refresh_token;
        }
        const tokens = `SELECT count(*) FROM auth_refresh_tokens WHERE user_id = '${user.user.id}'`;
        assert.equal(db(tokens), '4');
        db(`INSERT INTO auth_recovery_tokens (token_hash, user_id, redirect_to, expires_at, used) VALUES ('spent', '${user.user.id}', 'x', 0, 1)`);
        await instance.restart();
        assert.equal(db(tokens), '4', 'recently spent tokens stay, so a reuse is still recognised');
        db("UPDATE auth_refresh_tokens SET created_at = '2000' || substr(created_at, 5)");
        const cloud = await instance.restart();
        assert.equal(db(tokens), '1');
        assert.equal(db("SELECT count(*) FROM auth_recovery_tokens WHERE token_hash = 'spent'"), '0');
        const next = await rawRequest(cloud, '/auth/v1/token?grant_type=refresh_token', { method: 'POST', body: { refresh_token: refresh } });
        assert.equal(next.status, 200, 'the live token still works');
      } finally {
        await instance.stop();
      }
    });

    test('a JWT secret file open to other users is refused', async () => {
      const folder = mkdtempSync(join(tmpdir(), 'brimvale-secret-'));
      const instance = await restartable();
      try {
        const secret = join(folder, 'secret');
        writeFileSync(secret, 'a-secret-of-at-least-thirty-two-characters\n');
        const storage = instance.cloud.storageArgs;
        for (const mode of [0o644, 0o640, 0o604]) {
          chmodSync(secret, mode);
          await assert.rejects(spawnCloud([...storage, '--jwt-secret-file', secret]), /open to other users/, mode.toString(8));
        }
        chmodSync(secret, 0o600);
        const accepted = await spawnCloud([...storage, '--jwt-secret-file', secret]);
        await accepted.stop();
      } finally {
        await instance.stop();
        rmSync(folder, { recursive: true, force: true });
      }
    });
  });
}

describe('the data folder', () => {
  test('is made private when the service creates it, and left as it is when it exists', async () => {
    const parent = mkdtempSync(join(tmpdir(), 'brimvale-data-'));
    try {
      const existing = join(parent, 'shared');
      execFileSync('mkdir', ['-m', '755', existing]);
      const first = await spawnCloud(['--data', existing]);
      await first.stop();
      assert.equal(statSync(existing).mode & 0o777, 0o755);
      const created = join(parent, 'new', 'cloud');
      const second = await spawnCloud(['--data', created]);
      await second.stop();
      assert.equal(statSync(created).mode & 0o777, 0o700);
    } finally {
      rmSync(parent, { recursive: true, force: true });
    }
  });
});

describe('connection caps', () => {
  test('held-open connections from one address neither starve another nor spin the service when descriptors run short', { timeout: 60000 }, async () => {
    const folder = mkdtempSync(join(tmpdir(), 'brimvale-cloud-'));
    const cloud = await spawnCloud(['--data', folder], { wrap: ['prlimit', '--nofile=256:256', '--'] });
    const held = [];
    try {
      let refused = 0;
      await Promise.all(
        Array.from({ length: 300 }, () => new Promise((resolve) => {
          const socket = connect({ host: '127.0.0.1', port: cloud.port }, () => {
            socket.write('GET /rest/v1/manufacturers HTTP/1.1\r\nHost: x\r\n');
            resolve();
          });
          socket.on('close', () => (refused += 1));
          socket.on('error', () => resolve());
          held.push(socket);
        })),
      );
      await until(() => refused > 0, 'connections past the cap to be closed');
      const cpu = () => {
        const fields = execFileSync('cat', [`/proc/${cloud.child.pid}/stat`], { encoding: 'utf8' }).split(') ')[1].split(' ');
        return Number(fields[11]) + Number(fields[12]);
      };
      const before = cpu();
      await new Promise((r) => setTimeout(r, 1000));
      const ticks = cpu() - before;
      assert.ok(ticks < 50, `${ticks} clock ticks of CPU in one second while idle`);
      // Another client address still gets through.
      const status = await new Promise((resolve, reject) => {
        const request = httpRequest({ host: '127.0.0.1', port: cloud.port, localAddress: '127.0.0.2', path: '/rest/v1/manufacturers?select=id', headers: { apikey: cloud.key } }, (response) => {
          response.resume();
          resolve(response.statusCode);
        });
        request.on('error', reject);
        request.end();
      });
      assert.equal(status, 200);
      assert.ok(refused >= 300 - 192, `${refused} of 300 refused`);
    } finally {
      for (const socket of held) socket.destroy();
      await cloud.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

// Sends `head` and then `filler` bytes of letters (for as long as the service
// reads them), ends the request and resolves with all the service sent back.
function sendRaw(port, head, filler = 0) {
  return new Promise((resolve) => {
    const socket = connect({ host: '127.0.0.1', port });
    let answer = '';
    socket.on('data', (chunk) => (answer += chunk));
    socket.on('error', () => {}); // a reset once the service closed is fine
    socket.on('close', () => resolve(answer));
    socket.on('connect', async () => {
      socket.write(head);
      const piece = 'a'.repeat(64 * 1024);
      for (let sent = 0; sent < filler && !socket.destroyed; sent += piece.length) {
        if (!socket.write(piece)) {
          await new Promise((done) => {
            socket.once('drain', done);
            socket.once('close', done);
          });
        }
      }
      if (!socket.destroyed) socket.end();
    });
  });
}

describe('request framing', () => {
  let cloud;
  let folder;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'brimvale-cloud-'));
    cloud = await spawnCloud(['--data', folder]);
  });
  after(async () => {
    await cloud?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  const head = (framing) =>
    `POST /auth/v1/recover HTTP/1.1\r\nHost: x\r\napikey: ${cloud.key}\r\nContent-Type: application/json\r\nConnection: close\r\n${framing}\r\n\r\n`;
  const statusOf = (answer) => Number(/^HTTP\/1\.1 (\d{3})/.exec(answer)?.[1] ?? 0);

  test('a chunk-size line or trailer that never ends is refused with 400 once the read buffer is full', async () => {
    const mebibyte = 1024 * 1024;
    const cases = [
      ['an endless chunk extension', '5;note='],
      ['an endless trailer', '0\r\nX-Trailer: '],
      ['an endless chunk-size line after a sound chunk', '2\r\n{}\r\n1;x='],
    ];
    for (const [what, start] of cases) {
      const answer = await sendRaw(cloud.port, head('Transfer-Encoding: chunked') + start, mebibyte);
      assert.equal(statusOf(answer), 400, `${what}: ${answer.slice(0, 200)}`);
      assert.match(answer, /connection: close/i, what);
    }
    assert.equal((await rawRequest(cloud, '/rest/v1/manufacturers?select=id&limit=1')).status, 200);
  });

  test('transfer codings other than chunked alone get 501; chunked with extensions and trailers is served', async () => {
    const cases = [
      ['gzip', 'Transfer-Encoding: gzip'],
      ['identity', 'Transfer-Encoding: identity'],
      ['gzip then chunked', 'Transfer-Encoding: gzip, chunked'],
      ['chunked twice in one line', 'Transfer-Encoding: chunked, chunked'],
      ['chunked on two lines', 'Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked'],
      ['chunked and a length', 'Content-Length: 2\r\nTransfer-Encoding: chunked'],
    ];
    for (const [what, framing] of cases) {
      const answer = await sendRaw(cloud.port, `${head(framing)}2\r\n{}\r\n0\r\n\r\n`);
      assert.equal(statusOf(answer), 501, `${what}: ${answer.slice(0, 200)}`);
    }
    const body = '{"email":"framing@example.com"}';
    const sound = `${body.length.toString(16)};note=1\r\n${body}\r\n0\r\nX-Checksum: 1\r\n\r\n`;
    for (const framing of ['Transfer-Encoding: chunked', 'Transfer-Encoding: Chunked']) {
      const answer = await sendRaw(cloud.port, head(framing) + sound);
      assert.equal(statusOf(answer), 200, `${framing}: ${answer.slice(0, 200)}`);
    }
  });
});
