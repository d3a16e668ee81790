// A database made by the previous version of brimvale-cloud (its schema kept
// in fixtures/cloud_previous_schema), with a hand-over session id announced by
// one user, another announced by two users (whose row times the clients set,
// so neither is known to be first) and a whole-number start delay: the service
// upgrades it in place, keeps its rows, gives the first id to its announcer,
// leaves the second unowned (and says so) until one of them announces it
// again, stores fractional start delays and, on PostgreSQL, serves it through
// the request role.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import WebSocket from 'ws';
import { cloudEngines, rawRequest, spawnCloud, startPostgres } from './cloud.js';

const fixtures = fileURLToPath(new URL('./fixtures/cloud_previous_schema/', import.meta.url));
const secret = 'previous-version-secret-0123456789abcdef0123456789abcdef';
const users = {
  a: { id: '0a0a0a0a-0000-4000-8000-00000000000a', session: '5a5a5a5a-0000-4000-8000-00000000000a' },
  b: { id: '0b0b0b0b-0000-4000-8000-00000000000b', session: '5b5b5b5b-0000-4000-8000-00000000000b' },
};
const liveSession = 'handed-over-session';
const ownSession = 'one-announcer-session';

function tokenFor(user) {
  const now = Math.floor(Date.now() / 1000);
  const b64 = (v) => Buffer.from(JSON.stringify(v)).toString('base64url');
  const body = `${b64({ alg: 'HS256', typ: 'JWT' })}.${b64({
    sub: user.id, aud: 'authenticated', role: 'authenticated', session_id: user.session, email: `${user.id}@example.com`,
    iat: now, exp: now + 3600,
  })}`;
  return `${body}.${createHmac('sha256', secret).update(body).digest('base64url')}`;
}

// Rows as the previous version wrote them; `as` names the user a row belongs to.
const seed = [
  ...Object.values(users).flatMap((u) => [
    { sql: `INSERT INTO auth_users VALUES ('${u.id}', '${u.id}@example.com', 'unused', '{}', '2026-01-01', '2026-01-01')` },
    { sql: `INSERT INTO auth_sessions VALUES ('${u.session}', '${u.id}', '2026-01-01')` },
    // Every session has its live refresh token (a session without one is purged).
    { sql: `INSERT INTO auth_refresh_tokens VALUES ('refresh-of-${u.id}', '${u.session}', '${u.id}', 0, '2026-01-01')` },
  ]),
  { as: users.a, sql: `INSERT INTO live_roast_sessions (id, user_id, session_id, status, created_at) VALUES ('l1', '${users.a.id}', '${liveSession}', 'active', '2026-01-01T00:00:00.000Z')` },
  { as: users.b, sql: `INSERT INTO live_roast_sessions (id, user_id, session_id, status, created_at) VALUES ('l2', '${users.b.id}', '${liveSession}', 'active', '2026-01-01T00:01:00.000Z')` },
  { as: users.a, sql: `INSERT INTO live_roast_sessions (id, user_id, session_id, status, created_at) VALUES ('l3', '${users.a.id}', '${ownSession}', 'active', '2026-01-01T00:02:00.000Z')` },
  { as: users.a, sql: `INSERT INTO roast_sessions (id, user_id, notes, created_at) VALUES ('r1', '${users.a.id}', 'kept', '2026-01-01')` },
  { as: users.a, sql: `INSERT INTO general_settings (id, user_id, start_delay_seconds, created_at, updated_at) VALUES ('g1', '${users.a.id}', 5, '2026-01-01', '2026-01-01')` },
];

async function joinStatus(cloud, user, session = liveSession) {
  const socket = new WebSocket(`${cloud.url.replace(/^http/, 'ws')}/realtime/v1/websocket?apikey=${cloud.key}&vsn=1.0.0`);
  try {
    await new Promise((resolve, reject) => {
      socket.once('open', resolve);
      socket.once('error', reject);
    });
    const reply = new Promise((resolve) => socket.on('message', (data) => resolve(JSON.parse(String(data)))));
    socket.send(JSON.stringify({
      topic: `realtime:live-session:${session}`, event: 'phx_join', ref: '1', join_ref: '1',
      payload: { config: { broadcast: { self: false } }, access_token: tokenFor(user) },
    }));
    return (await reply).payload.status;
  } finally {
    socket.close();
  }
}

// A database of the previous version on each engine, and the arguments that start the service on it.
async function previousDatabase(engine) {
  const folder = mkdtempSync(join(tmpdir(), 'brimvale-upgrade-'));
  if (engine === 'sqlite') {
    const statements = [readFileSync(join(fixtures, 'sqlite.sql'), 'utf8'), ...seed.map((s) => `${s.sql};`)].join('\n');
    execFileSync('/usr/bin/python3', ['-c', 'import sqlite3, sys; sqlite3.connect(sys.argv[1]).executescript(sys.stdin.read())', join(folder, 'cloud.db')], { input: statements });
    writeFileSync(join(folder, 'jwt-secret'), secret, { mode: 0o600 });
    const query = (sql) => execFileSync('/usr/bin/python3', ['-c', 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])', join(folder, 'cloud.db'), sql], { encoding: 'utf8' }).trim();
    return {
      args: ['--data', folder],
      delayType: () => query("SELECT type FROM pragma_table_info('general_settings') WHERE name = 'start_delay_seconds'"),
      stop: async () => rmSync(folder, { recursive: true, force: true }),
    };
  }
  const postgres = await startPostgres();
  const asService = (sql) => postgres.psql(sql, 'brimvale', 'brimvale');
  asService(readFileSync(join(fixtures, 'postgres.sql'), 'utf8'));
  asService(`INSERT INTO service_settings VALUES ('jwt_secret', '${secret}')`);
  for (const { as, sql } of seed) asService(as ? `SET brimvale.user_id = '${as.id}'; ${sql}` : sql);
  chmodSync(folder, 0o700);
  return {
    args: ['--database', postgres.url, '--outbox', join(folder, 'outbox')],
    postgres,
    delayType: () => postgres.psql("SELECT data_type FROM information_schema.columns WHERE table_name = 'general_settings' AND column_name = 'start_delay_seconds'", 'postgres', 'brimvale').trim(),
    stop: async () => {
      await postgres.stop();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

for (const engine of cloudEngines) {
  describe(`upgrading a database of the previous version on ${engine}`, () => {
    let database;
    before(async () => {
      database = await previousDatabase(engine);
    });
    after(async () => {
      await database?.stop();
    });

    test('rows stay, a session id goes to its one announcer, one of two users stays unowned until announced, the start delay takes fractions, and a second start changes nothing', async () => {
      assert.match(database.delayType(), /^(INTEGER|bigint)$/, 'the previous version stored whole seconds');
      for (const start of ['first', 'second']) {
        const cloud = await spawnCloud(database.args);
        try {
          const rows = await rawRequest(cloud, '/rest/v1/roast_sessions?select=id,notes', { token: tokenFor(users.a) });
          assert.deepEqual(rows.json, [{ id: 'r1', notes: 'kept' }], start);
          assert.equal(await joinStatus(cloud, users.a, ownSession), 'ok', start);
          assert.equal(await joinStatus(cloud, users.b, ownSession), 'error', start);
          if (start === 'first') {
            assert.match(cloud.stderr(), new RegExp(`${liveSession}.*unowned`), 'the shared id is reported');
            assert.doesNotMatch(cloud.stderr(), new RegExp(ownSession));
            assert.equal(await joinStatus(cloud, users.a), 'error', 'nobody owns the shared id');
            assert.equal(await joinStatus(cloud, users.b), 'error', 'nobody owns the shared id');
          }
          const body = { session_id: liveSession, status: 'active' };
          const again = await rawRequest(cloud, '/rest/v1/live_roast_sessions', { method: 'POST', token: tokenFor(users.a), body });
          assert.equal(again.status, 201, start);
          const stolen = await rawRequest(cloud, '/rest/v1/live_roast_sessions', { method: 'POST', token: tokenFor(users.b), body });
          assert.equal(stolen.status, 403, start);
          assert.equal(await joinStatus(cloud, users.a), 'ok', `${start}: announced again`);
          assert.equal(await joinStatus(cloud, users.b), 'error', start);

          const delay = () => rawRequest(cloud, '/rest/v1/general_settings?select=start_delay_seconds&id=eq.g1', { token: tokenFor(users.a) });
          assert.deepEqual((await delay()).json, [{ start_delay_seconds: start === 'first' ? 5 : 2.5 }], start);
          const write = await rawRequest(cloud, '/rest/v1/general_settings?id=eq.g1', { method: 'PATCH', token: tokenFor(users.a), body: { start_delay_seconds: 2.5 } });
          assert.equal(write.status, 204, `${start}: ${write.text}`);
          assert.deepEqual((await delay()).json, [{ start_delay_seconds: 2.5 }], start);
        } finally {
          await cloud.stop();
        }
      }
      assert.match(database.delayType(), /^(REAL|double precision)$/);
      if (database.postgres) {
        const privilege = (table) =>
          database.postgres.psql(`SELECT has_table_privilege('brimvale_request', '${table}', 'SELECT')`, 'postgres', 'brimvale').trim();
        assert.equal(privilege('roast_sessions'), 't');
        assert.equal(privilege('auth_users'), 'f');
        assert.equal(privilege('service_settings'), 'f');
      }
    });
  });
}
