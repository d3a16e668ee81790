// Bad input to brimvale-cloud: clear errors, no crash, nothing written.
import assert from 'node:assert/strict';
import { createHmac, randomUUID } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { rawRequest, signedUpClient, startCloud } from './cloud.js';

const b64url = (value) => Buffer.from(typeof value === 'string' ? value : JSON.stringify(value)).toString('base64url');

function jwt(claims, secret, header = { alg: 'HS256', typ: 'JWT' }) {
  const body = `${b64url(header)}.${b64url(claims)}`;
  const signature = secret === null ? '' : createHmac('sha256', secret).update(body).digest('base64url');
  return `${body}.${signature}`;
}

describe('bad input (SQLite)', () => {
  let cloud;
  let user;
  let token;
  let secret;
  before(async () => {
    cloud = await startCloud();
    user = await signedUpClient(cloud);
    token = user.session.access_token;
    secret = readFileSync(join(cloud.folder, 'jwt-secret'), 'utf8').trim();
  });
  after(async () => {
    await cloud?.stop();
  });

  async function sessionCount() {
    const { json } = await rawRequest(cloud, `/rest/v1/roast_sessions?select=id&user_id=eq.${user.user.id}`, { token });
    return json.length;
  }

  test('malformed requests get 4xx errors in the table API shape and store nothing', async () => {
    const row = { id: randomUUID(), start_time: 't' };
    const cases = [
      ['malformed JSON', 'POST', '/rest/v1/roast_sessions', '{"id": "x",', 400, 'PGRST102'],
      ['a JSON string body', 'POST', '/rest/v1/roast_sessions', '"text"', 400, 'PGRST102'],
      ['an array of non-objects', 'POST', '/rest/v1/roast_sessions', '[1, 2]', 400, 'PGRST102'],
      ['unknown table', 'GET', '/rest/v1/auth_users?select=*', undefined, 404, '42P01'],
      ['unknown table in a write', 'POST', '/rest/v1/no_such_table', row, 404, '42P01'],
      ['unknown column in select', 'GET', '/rest/v1/roast_sessions?select=id,password_hash', undefined, 400, '42703'],
      ['unknown column in a filter', 'GET', '/rest/v1/roast_sessions?nope=eq.1', undefined, 400, '42703'],
      ['unknown column in order', 'GET', '/rest/v1/roast_sessions?order=nope.asc', undefined, 400, '42703'],
      ['unknown column in the body', 'POST', '/rest/v1/roast_sessions', { ...row, nope: 1 }, 400, 'PGRST204'],
      ['unknown column in columns', 'POST', '/rest/v1/roast_sessions?columns=%22id%22%2C%22nope%22', [row], 400, 'PGRST204'],
      ['unknown operator', 'GET', '/rest/v1/roast_sessions?id=like.x', undefined, 400, 'PGRST100'],
      ['filter without operator', 'GET', '/rest/v1/roast_sessions?id=x', undefined, 400, 'PGRST100'],
      ['unclosed in-list', 'GET', '/rest/v1/roast_sessions?id=in.(a,b', undefined, 400, 'PGRST100'],
      ['unclosed quote in in-list', 'GET', '/rest/v1/roast_sessions?id=in.(%22a,b)', undefined, 400, 'PGRST100'],
      ['is with a value', 'GET', '/rest/v1/roast_sessions?deleted_at=is.x', undefined, 400, 'PGRST100'],
      ['negative limit', 'GET', '/rest/v1/roast_sessions?limit=-1', undefined, 400, 'PGRST100'],
      ['bad order direction', 'GET', '/rest/v1/roast_sessions?order=id.sideways', undefined, 400, 'PGRST100'],
      ['SQL in a column name', 'GET', '/rest/v1/roast_sessions?select=id%3Bdrop%20table%20x', undefined, 400, 'PGRST100'],
      ['bad percent escape', 'GET', '/rest/v1/roast_sessions?id=eq.%zz', undefined, 400, 'PGRST100'],
      ['text where a number goes', 'POST', '/rest/v1/roast_sessions', { ...row, rating: 'five' }, 400, '22P02'],
      ['fraction where an integer goes', 'POST', '/rest/v1/roast_sessions', { ...row, rating: 4.5 }, 400, '22P02'],
      ['text in a number filter', 'GET', '/rest/v1/roast_sessions?rating=eq.high', undefined, 400, '22P02'],
      ['on_conflict without a unique index', 'POST', '/rest/v1/roast_sessions?on_conflict=notes', row, 400, '42P10'],
    ];
    for (const [what, method, path, body, status, code] of cases) {
      const headers = path.includes('on_conflict') ? { Prefer: 'resolution=merge-duplicates' } : {};
      const response = await rawRequest(cloud, path, { method, body, token, headers });
      assert.equal(response.status, status, `${what}: ${response.text}`);
      assert.equal(response.json?.code, code, what);
      assert.equal(typeof response.json.message, 'string', what);
    }
    const manyRows = Array.from({ length: 7000 }, () => ({ id: randomUUID(), notes: 'n' }));
    const tooMany = await rawRequest(cloud, '/rest/v1/roast_sessions', { method: 'POST', token, body: manyRows });
    assert.equal(tooMany.status, 400);
    assert.match(tooMany.json.details, /at most 30000/);
    assert.equal(await sessionCount(), 0);
  });

  test('a value that looks like SQL is only ever data', async () => {
    const id = "x'); DROP TABLE roast_sessions; --";
    const written = await rawRequest(cloud, '/rest/v1/roast_sessions', { method: 'POST', token, body: { id, notes: 'n' } });
    assert.equal(written.status, 201);
    const read = await rawRequest(cloud, `/rest/v1/roast_sessions?select=id&id=eq.${encodeURIComponent(id)}`, { token });
    assert.deepEqual(read.json, [{ id }]);
    await rawRequest(cloud, `/rest/v1/roast_sessions?id=eq.${encodeURIComponent(id)}`, { method: 'DELETE', token });
  });

  test('an oversized body is refused with 413 and the service keeps serving', async () => {
    const huge = { id: randomUUID(), notes: 'x'.repeat(9 * 1024 * 1024) };
    const origin = 'http://127.0.0.1:1430';
    const response = await rawRequest(cloud, '/rest/v1/roast_sessions', { method: 'POST', token, body: huge, headers: { Origin: origin } });
    assert.equal(response.status, 413);
    assert.equal(response.json.code, 'PGRST413');
    assert.equal(response.headers.get('access-control-allow-origin'), origin, 'a page can read the refusal');
    assert.equal(await sessionCount(), 0);
    // A long in-list (many ids) still fits the request line.
    const ids = Array.from({ length: 300 }, () => randomUUID());
    const long = await rawRequest(cloud, `/rest/v1/roast_sessions?select=id&id=in.(${ids.join(',')})`, { token });
    assert.equal(long.status, 200);
  });

  test('expired, forged and malformed tokens are refused by tables and accounts', async () => {
    const now = Math.floor(Date.now() / 1000);
    const claims = { sub: user.user.id, aud: 'authenticated', role: 'authenticated', session_id: 'x', email: user.email, iat: now, exp: now + 3600 };
    const tokens = [
      ['expired', jwt({ ...claims, exp: now - 10 }, secret), 'JWT expired'],
      ['other secret', jwt(claims, 'not-the-secret-not-the-secret-000'), /verified/],
      ['alg none', jwt(claims, null, { alg: 'none', typ: 'JWT' }), /verified/],
      ['HS512', jwt(claims, secret, { alg: 'HS512', typ: 'JWT' }), /verified/],
      ['wrong audience', jwt({ ...claims, aud: 'other' }, secret), /verified/],
      ['garbage', 'not.a.token', /verified/],
    ];
    for (const [what, forged, message] of tokens) {
      const read = await rawRequest(cloud, '/rest/v1/roast_sessions?select=id', { token: forged });
      assert.equal(read.status, 401, what);
      assert.equal(read.json.code, 'PGRST301', what);
      assert.match(read.json.message, message instanceof RegExp ? message : new RegExp(message), what);
      const write = await rawRequest(cloud, '/rest/v1/roast_sessions', { method: 'POST', token: forged, body: { id: randomUUID() } });
      assert.equal(write.status, 401, what);
      const account = await rawRequest(cloud, '/auth/v1/user', { token: forged });
      assert.equal(account.status, 403, what);
      assert.equal(account.json.code, 'bad_jwt', what);
    }
    // A well-signed token whose session is gone does not reach the account.
    const orphan = await rawRequest(cloud, '/auth/v1/user', { token: jwt(claims, secret) });
    assert.equal(orphan.json.code, 'session_not_found');
    assert.equal(await sessionCount(), 0);
  });

  test('requests without the publishable key are refused', async () => {
    const rest = await rawRequest(cloud, '/rest/v1/manufacturers?select=*', { headers: { apikey: 'wrong' } });
    assert.equal(rest.status, 401);
    const auth = await rawRequest(cloud, '/auth/v1/token?grant_type=password', {
      method: 'POST',
      headers: { apikey: 'wrong' },
      body: { email: user.email, password: user.password },
    });
    assert.equal(auth.status, 401);
    assert.equal(auth.json.access_token, undefined);
  });

  test('account endpoints: malformed JSON, unknown grant, and the rate limit on reset requests', async () => {
    const bad = await rawRequest(cloud, '/auth/v1/signup', { method: 'POST', body: '{"email":' });
    assert.equal(bad.status, 400);
    assert.equal(bad.json.code, 'bad_json');
    const grant = await rawRequest(cloud, '/auth/v1/token?grant_type=magic', { method: 'POST', body: {} });
    assert.equal(grant.status, 400);

    let limited = null;
    for (let i = 0; i < 200 && !limited; i++) {
      const response = await rawRequest(cloud, '/auth/v1/recover', { method: 'POST', body: { email: `nobody${i}@example.com` } });
      if (response.status === 429) limited = response;
      else assert.equal(response.status, 200);
    }
    assert.ok(limited, 'reset requests are rate limited');
    assert.equal(limited.json.code, 'over_request_rate_limit');
    // Other routes are limited separately: sign-in still works.
    const signIn = await rawRequest(cloud, '/auth/v1/token?grant_type=password', {
      method: 'POST',
      body: { email: user.email, password: user.password },
    });
    assert.equal(signIn.status, 200);
  });

  test('CORS: the interface origins get preflights and readable headers, others do not', async () => {
    for (const origin of ['http://127.0.0.1:1430', 'brimvale://localhost']) {
      const preflight = await fetch(`${cloud.url}/rest/v1/roast_sessions?select=*`, {
        method: 'OPTIONS',
        headers: { Origin: origin, 'Access-Control-Request-Method': 'PATCH', 'Access-Control-Request-Headers': 'authorization,apikey,prefer' },
      });
      assert.ok(preflight.status < 300, origin);
      assert.equal(preflight.headers.get('access-control-allow-origin'), origin);
      assert.match(preflight.headers.get('access-control-allow-methods'), /PATCH/);
      assert.match(preflight.headers.get('access-control-allow-headers'), /x-supabase-api-version/);
      const call = await rawRequest(cloud, '/auth/v1/token?grant_type=password', {
        method: 'POST',
        headers: { Origin: origin },
        body: { email: user.email, password: 'wrong' },
      });
      assert.equal(call.headers.get('access-control-allow-origin'), origin);
      assert.match(call.headers.get('access-control-expose-headers'), /X-Supabase-Api-Version/);
      assert.equal(call.headers.get('x-supabase-api-version'), '2024-01-01');
    }
    const foreign = await fetch(`${cloud.url}/rest/v1/roast_sessions`, {
      method: 'OPTIONS',
      headers: { Origin: 'https://evil.example', 'Access-Control-Request-Method': 'GET' },
    });
    assert.equal(foreign.headers.get('access-control-allow-origin'), null);
  });

  test('load-presets refuses a bad file as a whole and names the fault', async () => {
    const before = await rawRequest(cloud, '/rest/v1/manufacturers?select=id');
    const cases = [
      ['unknown column', { manufacturers: [{ id: 'ok1', name: 'Fine' }, { id: 'bad', name: 'B', colour: 'red' }] }, /manufacturers\[1\]: unknown column colour/],
      ['per-user table', { roast_sessions: [{ id: 'x' }] }, /not one of the read-only tables/],
      ['missing key', { manufacturers: [{ name: 'No id' }] }, /missing id/],
      ['wrong type', { product_master: [{ product_id: 'p', display_order: 'first' }] }, /invalid input syntax/],
    ];
    for (const [what, content, message] of cases) {
      const file = join(cloud.folder, `bad-${what.replace(/ /g, '-')}.json`);
      writeFileSync(file, JSON.stringify(content));
      assert.throws(() => cloud.runCommand(['load-presets', file]), (error) => message.test(String(error.stderr)), what);
    }
    const garbled = join(cloud.folder, 'garbled.json');
    writeFileSync(garbled, '{"manufacturers": [');
    assert.throws(() => cloud.runCommand(['load-presets', garbled]), (error) => /not valid JSON/.test(String(error.stderr)));
    const after = await rawRequest(cloud, '/rest/v1/manufacturers?select=id');
    assert.deepEqual(after.json, before.json);
  });
});
