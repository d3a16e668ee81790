// brimvale-cloud tried by a hostile account, on each engine: another user's
// hand-over, writes onto another user's keys, tokens that should have ended,
// refresh retries, rate limits behind a proxy, sign-in timing and another
// roastery's products.
import assert from 'node:assert/strict';
import { createHmac, randomUUID } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import WebSocket from 'ws';
import { cloudEngines, latestMail, nodeClient, rawRequest, signedUpClient, startCloud } from './cloud.js';

const b64url = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');

function signToken(claims, secret) {
  const body = `${b64url({ alg: 'HS256', typ: 'JWT' })}.${b64url(claims)}`;
  return `${body}.${createHmac('sha256', secret).update(body).digest('base64url')}`;
}

const claimsOf = (token) => JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());

function jwtSecret(cloud) {
  if (cloud.engine === 'sqlite') return readFileSync(join(cloud.folder, 'jwt-secret'), 'utf8').trim();
  return cloud.postgres.psql("SELECT value FROM service_settings WHERE name = 'jwt_secret'", 'postgres', 'brimvale').trim();
}

const refresh = (cloud, token, headers = {}) =>
  rawRequest(cloud, '/auth/v1/token?grant_type=refresh_token', { method: 'POST', body: { refresh_token: token }, headers });
const signIn = (cloud, email, password, headers = {}) =>
  rawRequest(cloud, '/auth/v1/token?grant_type=password', { method: 'POST', body: { email, password }, headers });
const readTable = (cloud, token) => rawRequest(cloud, '/rest/v1/roast_sessions?select=id', { token });

// A raw realtime socket (Phoenix JSON frames) that keeps every frame it receives.
async function openSocket(cloud) {
  const socket = new WebSocket(`${cloud.url.replace(/^http/, 'ws')}/realtime/v1/websocket?apikey=${cloud.key}&vsn=1.0.0`);
  const frames = [];
  socket.on('message', (data) => frames.push(JSON.parse(String(data))));
  await new Promise((resolve, reject) => {
    socket.once('open', resolve);
    socket.once('error', reject);
  });
  let ref = 0;
  const send = (topic, event, payload) => {
    ref += 1;
    socket.send(JSON.stringify({ topic, event, payload, ref: String(ref), join_ref: String(ref) }));
    return String(ref);
  };
  const waitFor = async (predicate, what, timeoutMs = 5000) => {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const found = frames.find(predicate);
      if (found) return found;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 20));
    }
  };
  const join = async (topic, token) => {
    const ref = send(`realtime:${topic}`, 'phx_join', { config: { broadcast: { ack: false, self: false } }, access_token: token });
    const reply = await waitFor((f) => f.event === 'phx_reply' && f.ref === ref, `join reply ${topic}`);
    return reply.payload.status;
  };
  return { socket, frames, send, join, waitFor, close: () => socket.close() };
}

async function announce(owner, sessionId) {
  return owner.client
    .from('live_roast_sessions')
    .insert({ session_id: sessionId, user_id: owner.user.id, source_device: 'desktop', status: 'active' });
}

const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];

for (const engine of cloudEngines) {
  describe(`other users on ${engine}`, () => {
    let cloud;
    let a;
    let b;
    let secret;
    before(async () => {
      cloud = await startCloud({ engine });
      a = await signedUpClient(cloud, { tag: 'a' });
      b = await signedUpClient(cloud, { tag: 'b' });
      secret = jwtSecret(cloud);
    });
    after(async () => {
      await cloud?.stop();
    });

    test('no upsert lands on another user\'s key, merged or ignored, and the owner\'s rows stay as they were', async () => {
      const id = randomUUID();
      assert.equal((await a.client.from('roast_sessions').insert({ id, notes: 'A' })).error, null);
      assert.equal((await a.client.from('general_settings').upsert({ theme_mode: 'dark' }, { onConflict: 'user_id' })).error, null);
      const settingsId = (await a.client.from('general_settings').select('id').single()).data.id;
      const attacks = [
        ['merge over a session id', 'roast_sessions', { id, notes: 'B' }, { onConflict: 'id' }],
        ['ignore-duplicates over a session id', 'roast_sessions', { id, notes: 'B' }, { onConflict: 'id', ignoreDuplicates: true }],
        ['merge over the settings id', 'general_settings', { id: settingsId, theme_mode: 'B' }, { onConflict: 'id' }],
        ['ignore-duplicates over the settings id', 'general_settings', { id: settingsId, theme_mode: 'B' }, { onConflict: 'id', ignoreDuplicates: true }],
        ['one foreign key among own rows', 'roast_sessions', [{ id: randomUUID() }, { id, notes: 'B' }], { onConflict: 'id' }],
      ];
      for (const [what, table, rows, options] of attacks) {
        const { error, status } = await b.client.from(table).upsert(rows, options);
        assert.equal(status, 403, what);
        assert.equal(error.code, '42501', what);
      }
      assert.deepEqual((await a.client.from('roast_sessions').select('notes').eq('id', id)).data, [{ notes: 'A' }]);
      assert.deepEqual((await a.client.from('general_settings').select('theme_mode').single()).data, { theme_mode: 'dark' });
      assert.deepEqual((await b.client.from('roast_sessions').select('id')).data, [], 'nothing of the refused batch stayed');
      // An ignored duplicate of one's own row is no refusal.
      const own = randomUUID();
      assert.equal((await b.client.from('roast_sessions').insert({ id: own, notes: 'B' })).error, null);
      const again = await b.client.from('roast_sessions').upsert({ id: own, notes: 'again' }, { onConflict: 'id', ignoreDuplicates: true });
      assert.equal(again.status, 201);
      assert.deepEqual((await b.client.from('roast_sessions').select('notes').eq('id', own)).data, [{ notes: 'B' }]);
    });

    test('a hand-over session id belongs to the first user who announced it', async () => {
      const sid = randomUUID();
      assert.equal((await announce(a, sid)).error, null);
      assert.equal((await announce(a, sid)).error, null, 'the owner announces again on every hand-over attempt');
      const stolen = await announce(b, sid);
      assert.equal(stolen.status, 403);
      assert.equal(stolen.error.code, '42501');
      const own = randomUUID();
      assert.equal((await announce(b, own)).error, null);
      const moved = await b.client.from('live_roast_sessions').update({ session_id: sid }).eq('session_id', own);
      assert.equal(moved.status, 403);
      const upserted = await b.client.from('live_roast_sessions').upsert({ id: randomUUID(), session_id: sid, status: 'active' });
      assert.equal(upserted.status, 403);

      const intruder = await openSocket(cloud);
      const owner = await openSocket(cloud);
      try {
        assert.equal(await intruder.join(`live-session:${sid}`, b.session.access_token), 'error');
        assert.equal(await owner.join(`live-session:${sid}`, a.session.access_token), 'ok');
        const fallback = await rawRequest(cloud, '/realtime/v1/api/broadcast', {
          method: 'POST',
          token: b.session.access_token,
          body: { messages: [{ topic: `live-session:${sid}`, event: 'handoff_ack', payload: { accepted: true } }] },
        });
        assert.equal(fallback.status, 403);
        await new Promise((r) => setTimeout(r, 200));
        assert.equal(owner.frames.filter((f) => f.event === 'broadcast').length, 0);
      } finally {
        intruder.close();
        owner.close();
      }
    });

    test('a joined socket loses its channel when its token expires without a fresh one, and must rejoin', async () => {
      const sid = randomUUID();
      assert.equal((await announce(a, sid)).error, null);
      const now = Math.floor(Date.now() / 1000);
      const claims = claimsOf(a.session.access_token);
      const shortLived = signToken({ ...claims, iat: now, exp: now + 2 }, secret);
      const listener = await openSocket(cloud);
      const sender = await openSocket(cloud);
      try {
        assert.equal(await listener.join(`live-session:${sid}`, shortLived), 'ok');
        assert.equal(await sender.join(`live-session:${sid}`, a.session.access_token), 'ok');
        await listener.waitFor((f) => f.event === 'phx_error' && f.topic === `realtime:live-session:${sid}`, 'phx_error', 6000);
        sender.send(`realtime:live-session:${sid}`, 'broadcast', { type: 'broadcast', event: 'data_point', payload: { t: 1 } });
        await new Promise((r) => setTimeout(r, 200));
        assert.equal(listener.frames.filter((f) => f.event === 'broadcast').length, 0);
        // The rejoin is checked afresh: the expired token no longer joins, the current one does.
        assert.equal(await listener.join(`live-session:${sid}`, shortLived), 'error');
        assert.equal(await listener.join(`live-session:${sid}`, a.session.access_token), 'ok');
      } finally {
        listener.close();
        sender.close();
      }
    });

    test('sign-out (local) ends the session for tables and channels at once; other devices keep theirs', async () => {
      const first = await signIn(cloud, a.email, a.password);
      const second = await signIn(cloud, a.email, a.password);
      const token = first.json.access_token;
      assert.equal((await readTable(cloud, token)).status, 200);
      const out = await rawRequest(cloud, '/auth/v1/logout?scope=local', { method: 'POST', token });
      assert.equal(out.status, 204);
      const read = await readTable(cloud, token);
      assert.equal(read.status, 401);
      assert.equal(read.json.code, 'PGRST301');
      const sid = randomUUID();
      assert.equal((await rawRequest(cloud, '/rest/v1/live_roast_sessions', { method: 'POST', token, body: { session_id: sid } })).status, 401);
      assert.equal((await announce(a, sid)).error, null);
      const socket = await openSocket(cloud);
      try {
        assert.equal(await socket.join(`live-session:${sid}`, token), 'error');
      } finally {
        socket.close();
      }
      assert.equal((await readTable(cloud, second.json.access_token)).status, 200);
    });

    test('a password change or a recovery ends every other session of the account', async () => {
      const user = await signedUpClient(cloud, { tag: 'pw' });
      const other = await signIn(cloud, user.email, user.password);
      const changed = await rawRequest(cloud, '/auth/v1/user', {
        method: 'PUT',
        token: user.session.access_token,
        body: { password: 'secret2' },
      });
      assert.equal(changed.status, 200);
      assert.equal((await readTable(cloud, other.json.access_token)).status, 401);
      assert.equal((await refresh(cloud, other.json.refresh_token)).status, 400);
      assert.equal((await readTable(cloud, user.session.access_token)).status, 200, 'the changing session stays');

      const recovered = await rawRequest(cloud, '/auth/v1/recover', { method: 'POST', body: { email: user.email } });
      assert.equal(recovered.status, 200);
      const link = latestMail(cloud.outbox).link;
      const verified = await fetch(link, { redirect: 'manual' });
      assert.equal(verified.status, 303);
      const fragment = new URLSearchParams(new URL(verified.headers.get('location')).hash.slice(1));
      assert.equal((await readTable(cloud, user.session.access_token)).status, 401);
      assert.equal((await refresh(cloud, user.session.refresh_token)).status, 400);
      assert.equal((await readTable(cloud, fragment.get('access_token'))).status, 200);
    });

    test('refresh: a retry of the previous token gets the same child; an older one ends the session', async () => {
      const { session } = await signedUpClient(cloud, { tag: 'rt' });
      const first = await refresh(cloud, session.refresh_token);
      assert.equal(first.status, 200);
      const retry = await refresh(cloud, session.refresh_token);
      assert.equal(retry.status, 200, 'a retry after a lost answer');
      assert.equal(retry.json.refresh_token, first.json.refresh_token);
      const second = await refresh(cloud, first.json.refresh_token);
      assert.equal(second.status, 200);
      const stale = await refresh(cloud, session.refresh_token);
      assert.equal(stale.status, 400);
      assert.equal(stale.json.code, 'refresh_token_already_used');
      assert.equal((await refresh(cloud, second.json.refresh_token)).status, 400, 'the session ended');
      assert.equal((await readTable(cloud, second.json.access_token)).status, 401);
    });

    test('refresh: concurrent refreshes of one token give one child, and a retry past ten seconds ends the session', async () => {
      const { session } = await signedUpClient(cloud, { tag: 'rt' });
      const answers = await Promise.all(Array.from({ length: 12 }, () => refresh(cloud, session.refresh_token)));
      assert.deepEqual(answers.map((r) => r.status), Array(12).fill(200));
      assert.equal(new Set(answers.map((r) => r.json.refresh_token)).size, 1, 'the session did not fork');
      await new Promise((r) => setTimeout(r, 11000));
      assert.equal((await refresh(cloud, session.refresh_token)).status, 400);
      assert.equal((await refresh(cloud, answers[0].json.refresh_token)).status, 400, 'the session ended');
    });

    test('products: only signed-in members of a roastery read its products', async () => {
      const c = await signedUpClient(cloud, { tag: 'c' });
      const file = join(cloud.folder, 'roasteries.json');
      writeFileSync(
        file,
        JSON.stringify({
          product_master: [
            { product_id: 'own-1', roastery_id: 'rA', product_name: 'A1', status: 'ACTIVE', display_order: 1 },
            { product_id: 'other-1', roastery_id: 'rB', product_name: 'B1', status: 'ACTIVE', display_order: 1 },
          ],
          roastery_user: [
            { id: `ru-${a.user.id}`, roastery_id: 'rA', user_id: a.user.id, is_active: true },
            { id: `ru-${b.user.id}`, roastery_id: 'rB', user_id: b.user.id, is_active: true },
            { id: `ru-${c.user.id}`, roastery_id: 'rA', user_id: c.user.id, is_active: false },
          ],
        }),
      );
      cloud.runCommand(['load-presets', file]);
      const ids = async (client, roastery) => {
        let query = client.from('product_master').select('product_id');
        if (roastery) query = query.eq('roastery_id', roastery);
        const { data, error } = await query;
        assert.equal(error, null);
        return data.map((p) => p.product_id).sort();
      };
      assert.deepEqual(await ids(a.client, 'rA'), ['own-1']);
      assert.deepEqual(await ids(b.client, 'rA'), [], 'another roastery');
      assert.deepEqual(await ids(b.client), ['other-1']);
      assert.deepEqual(await ids(c.client, 'rA'), [], 'an inactive member');
      const anonymous = await nodeClient(cloud).from('product_master').select('product_id');
      assert.equal(anonymous.status, 401);
    });

    test('sign-in takes as long for an unknown address as for a wrong password', async () => {
      const known = [];
      const unknown = [];
      for (let i = 0; i < 5; i++) {
        let start = performance.now();
        assert.equal((await signIn(cloud, `nobody-${i}-${randomUUID()}@example.com`, 'wrong1')).status, 400);
        unknown.push(performance.now() - start);
        start = performance.now();
        assert.equal((await signIn(cloud, b.email, `wrong-${i}`)).status, 400);
        known.push(performance.now() - start);
      }
      assert.ok(median(unknown) > median(known) * 0.3, `unknown ${median(unknown)} ms, known ${median(known)} ms`);
    });
  });

  describe(`rate limits behind a proxy on ${engine}`, () => {
    let cloud;
    before(async () => {
      cloud = await startCloud({ engine, extraArgs: ['--client-address-header', 'X-Forwarded-For'] });
    });
    after(async () => {
      await cloud?.stop();
    });

    test('malformed sign-ins are not charged, and every client behind the proxy has its own budget', async () => {
      const user = await signedUpClient(cloud, { tag: 'proxy' });
      for (let i = 0; i < 130; i++) {
        const empty = await rawRequest(cloud, '/auth/v1/token?grant_type=password', { method: 'POST', body: {} });
        assert.equal(empty.status, 400);
        const junk = await refresh(cloud, 'x');
        assert.equal(junk.status, 400);
      }
      assert.equal((await signIn(cloud, user.email, user.password)).status, 200);
      assert.equal((await refresh(cloud, user.session.refresh_token)).status, 200);

      // One client exhausts its reset budget; the next address behind the proxy still has its own.
      const asClient = (address) => ({ 'X-Forwarded-For': `203.0.113.9, ${address}` });
      let limited = false;
      for (let i = 0; i < 200 && !limited; i++) {
        const r = await rawRequest(cloud, '/auth/v1/recover', { method: 'POST', body: { email: `n${i}@example.com` }, headers: asClient('198.51.100.1') });
        limited = r.status === 429;
      }
      assert.ok(limited, 'reset requests of one client are limited');
      const next = await rawRequest(cloud, '/auth/v1/recover', { method: 'POST', body: { email: 'n@example.com' }, headers: asClient('198.51.100.2') });
      assert.equal(next.status, 200);
    });

    test('password guesses are limited per account and address; refreshing and other accounts go on', async () => {
      const target = await signedUpClient(cloud, { tag: 'target' });
      const bystander = await signedUpClient(cloud, { tag: 'bystander' });
      let limited = null;
      for (let i = 0; i < 40 && !limited; i++) {
        const r = await signIn(cloud, target.email, `guess-${i}`, { 'X-Forwarded-For': '192.0.2.1' });
        if (r.status === 429) limited = i;
        else assert.equal(r.status, 400);
      }
      assert.ok(limited !== null && limited <= 20, `guesses ${limited}`);
      assert.equal((await refresh(cloud, target.session.refresh_token)).status, 200);
      assert.equal((await signIn(cloud, bystander.email, bystander.password)).status, 200);
    });

    test('a stranger\'s failed guesses never lock the owner out elsewhere, and right passwords are not counted', async () => {
      const owner = await signedUpClient(cloud, { tag: 'owner' });
      const stranger = { 'X-Forwarded-For': '192.0.2.66' };
      const home = { 'X-Forwarded-For': '198.51.100.30' };
      let limited = null;
      for (let i = 0; i < 30 && limited === null; i++) {
        const r = await signIn(cloud, owner.email, `guess-${i}`, stranger);
        if (r.status === 429) limited = i;
        else assert.equal(r.status, 400);
      }
      assert.ok(limited !== null && limited >= 10, `guesses ${limited}`);
      // Refused before the password is looked at: even the right one.
      const lockedPair = await signIn(cloud, owner.email, owner.password, stranger);
      assert.equal(lockedPair.status, 429);
      assert.equal(lockedPair.json.code, 'over_request_rate_limit');
      // The owner at home had no failures: every right password gets in, and
      // a few typing mistakes there do not matter either.
      for (let i = 0; i < 12; i++) {
        assert.equal((await signIn(cloud, owner.email, owner.password, home)).status, 200, `sign-in ${i}`);
      }
      for (let i = 0; i < 3; i++) assert.equal((await signIn(cloud, owner.email, `typo-${i}`, home)).status, 400);
      assert.equal((await signIn(cloud, owner.email, owner.password, home)).status, 200);
      // The stranger's failures were at this account only.
      const other = await signedUpClient(cloud, { tag: 'other' });
      assert.equal((await signIn(cloud, other.email, other.password, stranger)).status, 200);
    });

    test('password changes have a budget per user and per address; name-only updates are not charged', async () => {
      const user = await signedUpClient(cloud, { tag: 'changer' });
      const token = user.session.access_token;
      const at = (address) => ({ 'X-Forwarded-For': address });
      const update = (body, headers = at('198.51.100.20'), bearer = token) =>
        rawRequest(cloud, '/auth/v1/user', { method: 'PUT', body, token: bearer, headers });
      for (let i = 0; i < 30; i++) assert.equal((await update({ data: { name: `Name ${i}` } })).status, 200, `name ${i}`);
      const statuses = [];
      for (let i = 0; i < 7; i++) statuses.push((await update({ password: `changed-${i}` })).status);
      assert.deepEqual(statuses, [200, 200, 200, 200, 200, 429, 429]);
      const refused = await update({ password: 'changed-x' }, at('198.51.100.21'));
      assert.equal(refused.status, 429, 'the user budget holds from any address');
      assert.equal(refused.json.code, 'over_request_rate_limit');
      assert.equal((await update({ data: { name: 'Still free' } })).status, 200);
      assert.equal((await update({ password: 'x', data: { name: 'Weak' } })).status, 422, 'checked before charged');

      // Changes refused by the user's own budget spend nothing of the address's.
      for (let i = 0; i < 35; i++) assert.equal((await update({ password: `again-${i}` })).status, 429);
      const second = await signedUpClient(cloud, { tag: 'changer2' });
      const secondChange = await update({ password: 'second-1' }, at('198.51.100.20'), second.session.access_token);
      assert.equal(secondChange.status, 200, 'another user at the address changes the password');

      // Changes from one address spend its budget, whoever's accounts they change.
      let made = 6; // the first user's five and the second's one
      let stopped = null;
      for (let u = 0; u < 10 && !stopped; u++) {
        const changer = await signedUpClient(cloud, { tag: `changer-more-${u}` });
        for (let i = 0; i < 5 && !stopped; i++) {
          const r = await update({ password: `more-${u}-${i}` }, at('198.51.100.20'), changer.session.access_token);
          if (r.status === 429) stopped = changer;
          else assert.equal(r.status, 200, `user ${u} change ${i}`);
          if (r.status === 200) made += 1;
        }
      }
      assert.ok(stopped && made >= 30 && made <= 33, `changes made at the address: ${made}`);
      assert.equal((await update({ password: 'elsewhere-1' }, at('198.51.100.22'), stopped.session.access_token)).status, 200);
    });

    test('the forwarded list is read across every line of the header: a forged first line gains no budget', async () => {
      // What a proxy that appends its own line passes on: the client's forged
      // line first, the address the proxy saw last.
      const refreshAs = (lines) =>
        new Promise((resolve, reject) => {
          const body = JSON.stringify({ refresh_token: randomUUID().replace(/-/g, '').repeat(2) });
          const headers = ['apikey', cloud.key, 'Content-Type', 'application/json', 'Content-Length', String(body.length)];
          for (const line of lines) headers.push('X-Forwarded-For', line);
          const request = httpRequest(`${cloud.url}/auth/v1/token?grant_type=refresh_token`, { method: 'POST', headers }, (response) => {
            response.resume();
            response.on('end', () => resolve(response.statusCode));
          });
          request.on('error', reject);
          request.end(body);
        });
      const statuses = [];
      for (let i = 0; i < 140; i++) statuses.push(await refreshAs([`203.0.113.${i}, 10.0.0.${i}`, '198.51.100.50']));
      assert.ok(statuses.includes(429), 'the client behind the forged lines is limited');
      assert.ok(statuses.slice(0, 100).every((s) => s === 400));
      assert.equal(await refreshAs(['203.0.113.1', '198.51.100.51']), 400, 'another client keeps its budget');
      assert.equal(await refreshAs(['198.51.100.51', '198.51.100.50']), 429, 'only the last entry counts');
    });

    test('reset mails: sub-addresses share their mailbox\'s budget, and each requester has a budget of its own', async () => {
      const mailbox = `victim-${randomUUID().slice(0, 8)}`;
      for (let i = 1; i <= 5; i++) {
        const { error } = await nodeClient(cloud).auth.signUp({ email: `${mailbox}+${i}@example.com`, password: 'secret1' });
        assert.equal(error, null);
      }
      const recover = (email, address) =>
        rawRequest(cloud, '/auth/v1/recover', { method: 'POST', body: { email }, headers: { 'X-Forwarded-For': address } });
      const statuses = [];
      for (let i = 1; i <= 5; i++) statuses.push((await recover(`${mailbox}+${i}@Example.com`, `198.51.100.${60 + i}`)).status);
      assert.deepEqual(statuses, [200, 200, 200, 429, 429]);
      const mails = readdirSync(cloud.outbox).filter((name) => readFileSync(join(cloud.outbox, name), 'utf8').includes(`To: ${mailbox}+`));
      assert.equal(mails.length, 3);

      const fromOne = [];
      for (let i = 0; i < 12; i++) fromOne.push(await recover(`someone-${randomUUID()}@example.com`, '198.51.100.70'));
      assert.deepEqual(fromOne.map((r) => r.status), [...Array(10).fill(200), 429, 429]);
      assert.equal(fromOne[10].json.code, 'over_request_rate_limit');
      assert.equal((await recover(`someone-${randomUUID()}@example.com`, '198.51.100.71')).status, 200);
    });

    test('a requester refused by its own reset budget spends nothing of the mailboxes it names', async () => {
      const owners = [];
      for (let i = 0; i < 5; i++) owners.push(await signedUpClient(cloud, { tag: `reset-owner-${i}` }));
      const recover = (email, address) =>
        rawRequest(cloud, '/auth/v1/recover', { method: 'POST', body: { email }, headers: { 'X-Forwarded-For': address } });
      const mailsTo = (email) =>
        existsSync(cloud.outbox)
          ? readdirSync(cloud.outbox).filter((name) => readFileSync(join(cloud.outbox, name), 'utf8').includes(`To: ${email}`)).length
          : 0;
      const stranger = '192.0.2.80';
      for (let i = 0; i < 10; i++) assert.equal((await recover(`stranger-${i}-${randomUUID()}@example.com`, stranger)).status, 200);
      const refused = [];
      for (const owner of owners) for (let i = 0; i < 3; i++) refused.push(await recover(owner.email, stranger));
      assert.deepEqual(refused.map((r) => `${r.status} ${r.json.code}`), Array(15).fill('429 over_request_rate_limit'));
      assert.deepEqual(owners.map((owner) => mailsTo(owner.email)), [0, 0, 0, 0, 0]);

      // Each owner then asks for their own reset from home.
      const own = [];
      for (const [i, owner] of owners.entries()) {
        const r = await recover(owner.email, `198.51.100.${90 + i}`);
        own.push(`${r.status} ${r.json.code ?? 'ok'}, mails: ${mailsTo(owner.email)}`);
      }
      assert.deepEqual(own, Array(5).fill('200 ok, mails: 1'));
    });
  });
}
