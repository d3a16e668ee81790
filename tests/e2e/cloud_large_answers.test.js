// brimvale-cloud's large table answers (a user's whole history in one read, as
// the batch synchronisation reads it): one account holding many answers
// unread must leave room for another user's read, and a reader that keeps
// reading gets a whole answer however long it takes, while one that stalls, or
// sends its request too slowly, is still cut. The service runs with a small
// answer memory, or a short request limit, so that sizes and times stay small.
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { after, before, describe, test } from 'node:test';
import { cloudEngines, rawRequest, signedUpClient, startCloud } from './cloud.js';

const MIB = 1024 * 1024;
// One answer may take half of this.
const ANSWER_MEMORY_MIB = 64;
const REQUEST_TIMEOUT_S = 2;

// Stores `count` roasts of about `mib` MiB each for the client's user (one
// request per row: a request body is capped at 8 MiB).
async function storeHistory({ client, user }, count, mib, tag) {
  const points = `[${'1,'.repeat((mib * MIB) / 2 - 1)}1]`;
  for (let i = 0; i < count; i++) {
    const { error } = await client.from('roast_sessions').insert({
      id: `${tag}-${i}`,
      user_id: user.id,
      name: `${tag} ${i}`,
      data_points_json: points,
      events_json: '[]',
      updated_at: '2026-01-01T00:00:00.000Z',
    });
    assert.equal(error, null, `storing ${tag} ${i}: ${error?.message}`);
  }
}

const historyPath = (user) => `/rest/v1/roast_sessions?select=*&user_id=eq.${user.id}`;

// Sends one GET on its own connection and reads the answer under the
// caller's control: `read(socket, bytesSoFar)` is called on every chunk and
// may pause the socket. Resolves `head` once the status line arrived, and
// `done` with {status, contentLength, body, closedEarly} once the connection ends.
function rawGet(cloud, path, token, { read = () => {} } = {}) {
  const socket = connect({ host: '127.0.0.1', port: cloud.port });
  let received = Buffer.alloc(0);
  let headEnd = -1;
  let resolveHead;
  const head = new Promise((resolve) => (resolveHead = resolve));
  const parseHead = () => {
    const text = received.subarray(0, headEnd).toString('latin1');
    return {
      status: Number(/^HTTP\/1\.1 (\d{3})/.exec(text)?.[1] ?? 0),
      contentLength: Number(/\r\ncontent-length: (\d+)/i.exec(text)?.[1] ?? -1),
    };
  };
  const done = new Promise((resolve) => {
    socket.on('data', (chunk) => {
      received = Buffer.concat([received, chunk]);
      if (headEnd < 0 && (headEnd = received.indexOf('\r\n\r\n')) >= 0) {
        headEnd += 4;
        resolveHead(parseHead());
      }
      read(socket, received.length);
    });
    socket.on('error', () => {}); // a reset once the service cut the connection is an outcome too
    socket.on('close', () => {
      if (headEnd < 0) {
        resolveHead({ status: 0, contentLength: -1 });
        resolve({ status: 0, contentLength: -1, body: Buffer.alloc(0) });
        return;
      }
      resolve({ ...parseHead(), body: received.subarray(headEnd) });
    });
  });
  socket.on('connect', () => {
    socket.write(`GET ${path} HTTP/1.1\r\nHost: x\r\napikey: ${cloud.key}\r\nAuthorization: Bearer ${token}\r\nConnection: close\r\n\r\n`);
  });
  return { socket, head, done };
}

for (const engine of cloudEngines) {
  describe(`one account's answers beside another user's read (${engine})`, () => {
    let cloud;
    before(async () => {
      // The default request limit: the hog's readers are not cut while the test runs.
      cloud = await startCloud({ engine, extraArgs: ['--answer-memory-mib', String(ANSWER_MEMORY_MIB)], loadPresets: false });
    });
    after(async () => {
      await cloud?.stop();
    });

    test('an account holding answers unread leaves room for another user\'s whole-history read', { timeout: 180000 }, async () => {
      const hog = await signedUpClient(cloud, { tag: 'hog' });
      const other = await signedUpClient(cloud, { tag: 'other' });
      // The hog's history answers about 16 MiB, the other's about 20 MiB: two
      // of the hog's answers and the other's read do not fit beside each other.
      await storeHistory(hog, 8, 2, 'hog');
      await storeHistory(other, 10, 2, 'other');

      // The hog asks six times, one request after the other, and reads
      // nothing: each answer built stays in memory until it has been sent.
      // Asked all at once, the six builds would grow side by side and could
      // each be turned away at the share before any was whole, leaving the
      // hog holding nothing and the other read proving nothing.
      const held = [];
      const statuses = [];
      try {
        for (let i = 0; i < 6; i++) {
          held.push(rawGet(cloud, historyPath(hog.user), hog.session.access_token, { read: (socket) => socket.pause() }));
          statuses.push((await held.at(-1).head).status);
        }
        assert.ok(statuses.includes(200), `the hog's own reads: ${statuses}`);

        const read = await rawRequest(cloud, historyPath(other.user), { token: other.session.access_token });
        assert.equal(read.status, 200, `the other user's read beside the hog (hog got ${statuses}): ${read.text.slice(0, 200)}`);
        assert.equal(read.json.length, 10);
        assert.ok(read.text.length > 20 * MIB);
        // The hog is refused past its share, and told to come back.
        assert.ok(statuses.includes(503), `the hog's reads: ${statuses}`);
      } finally {
        for (const r of held) r.socket.destroy();
      }
    });
  });
}

describe('a large answer over a slow link', () => {
  let cloud;
  let reader;
  before(async () => {
    cloud = await startCloud({ extraArgs: ['--request-timeout-seconds', String(REQUEST_TIMEOUT_S)], loadPresets: false });
    reader = await signedUpClient(cloud, { tag: 'slow' });
    await storeHistory(reader, 6, 2, 'slow');
  });
  after(async () => {
    await cloud?.stop();
  });

  test('a reader that keeps reading, slower than the answer fits in the limit, receives every byte', { timeout: 120000 }, async () => {
    // 1 MiB a second: the 12 MiB answer takes about six times the limit.
    const bytesPerSecond = MIB;
    const started = Date.now();
    const { done } = rawGet(cloud, historyPath(reader.user), reader.session.access_token, {
      read: (socket, bytes) => {
        const early = bytes / bytesPerSecond - (Date.now() - started) / 1000;
        if (early > 0) {
          socket.pause();
          setTimeout(() => socket.resume(), early * 1000);
        }
      },
    });
    const answer = await done;
    assert.equal(answer.status, 200);
    assert.ok(answer.contentLength > 12 * MIB, `content length ${answer.contentLength}`);
    assert.equal(answer.body.length, answer.contentLength, `${(answer.body.length / MIB).toFixed(1)} MiB received of ${(answer.contentLength / MIB).toFixed(1)} MiB`);
    assert.equal(JSON.parse(answer.body.toString('utf8')).length, 6);
  });

  test('a reader that stops reading is cut once it has read nothing for the limit', { timeout: 60000 }, async () => {
    let stalled = false;
    const { socket, done } = rawGet(cloud, historyPath(reader.user), reader.session.access_token, {
      read: (s) => {
        if (!stalled) {
          stalled = true;
          s.pause();
        }
      },
    });
    await new Promise((r) => setTimeout(r, (REQUEST_TIMEOUT_S * 2 + 2) * 1000));
    socket.resume();
    const answer = await done;
    assert.equal(answer.status, 200);
    assert.ok(answer.body.length < answer.contentLength, `${answer.body.length} of ${answer.contentLength} bytes after the stall`);
  });

  test('a request that trickles in is cut at the limit, however steadily it comes', { timeout: 60000 }, async () => {
    const socket = connect({ host: '127.0.0.1', port: cloud.port });
    const closed = new Promise((resolve) => socket.on('close', resolve));
    socket.on('error', () => {});
    let answer = '';
    socket.on('data', (chunk) => (answer += chunk));
    const request = `GET /rest/v1/manufacturers?select=id HTTP/1.1\r\nHost: x\r\napikey: ${cloud.key}\r\nX-Padding: ${'p'.repeat(60)}\r\n\r\n`;
    // A byte every 100 ms: the whole request would take several times the limit.
    let sent = 0;
    while (sent < request.length && !socket.destroyed && socket.readyState !== 'closed') {
      socket.write(request[sent]);
      sent += 1;
      await Promise.race([new Promise((r) => setTimeout(r, 100)), closed]);
    }
    await closed;
    assert.ok(sent < request.length, `the service waited for all ${request.length} bytes`);
    assert.equal(answer, '', 'no answer to a request that never arrived in time');
  });
});
