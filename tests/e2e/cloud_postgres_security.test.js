// On PostgreSQL the ownership rules hold inside the database as well: the
// tables force row-level security on the very role the service connects as,
// table requests run under a request role that owns nothing and reads no
// account data, and the service refuses roles that would bypass the policies.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { cloudBinary, cloudEngines, signedUpClient, startCloud } from './cloud.js';

const tables = [
  'general_settings', 'roast_sessions', 'roast_profiles', 'profile_triggers', 'roasters',
  'live_roast_sessions', 'live_session_owners', 'roaster_presets', 'manufacturers', 'product_master', 'roastery_user',
];

describe('row-level security on PostgreSQL', { skip: !cloudEngines.includes('postgres') }, () => {
  let cloud;
  let a;
  let b;
  let sessionId;
  // psql as the service's own role, with brimvale.user_id set for the session
  // (and, for the request role, that role set as the service sets it).
  const asServiceRole = (sql, userId, role) =>
    execFileSync('/usr/lib/postgresql/15/bin/psql', [cloud.postgres.url, '-v', 'ON_ERROR_STOP=1', '-Atc', sql], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'pipe'],
      env: {
        ...process.env,
        PGOPTIONS: [userId ? `-c brimvale.user_id=${userId}` : '', role ? `-c role=${role}` : ''].join(' '),
      },
    }).trim();

  before(async () => {
    cloud = await startCloud({ engine: 'postgres' });
    a = await signedUpClient(cloud, { tag: 'a' });
    b = await signedUpClient(cloud, { tag: 'b' });
    sessionId = randomUUID();
    const { error } = await a.client.from('roast_sessions').insert({ id: sessionId, notes: 'A only' });
    assert.equal(error, null);
  });
  after(async () => {
    await cloud?.stop();
  });

  test('every table forces row-level security on a role that is neither superuser nor BYPASSRLS', () => {
    const rows = asServiceRole(
      `SELECT relname || ':' || relrowsecurity || ':' || relforcerowsecurity FROM pg_class WHERE relname IN (${tables
        .map((t) => `'${t}'`)
        .join(',')}) ORDER BY relname`,
    );
    assert.deepEqual(rows.split('\n'), [...tables].sort().map((t) => `${t}:true:true`));
    assert.equal(asServiceRole('SELECT rolsuper OR rolbypassrls FROM pg_roles WHERE rolname = current_user'), 'f');
    assert.equal(asServiceRole("SELECT tableowner FROM pg_tables WHERE tablename = 'roast_sessions'"), 'brimvale');
  });

  test('the owning role itself sees, changes and creates rows only for the user it acts for', () => {
    assert.equal(asServiceRole(`SELECT count(*) FROM roast_sessions WHERE id = '${sessionId}'`), '0');
    assert.equal(asServiceRole(`SELECT count(*) FROM roast_sessions WHERE id = '${sessionId}'`, b.user.id), '0');
    assert.equal(asServiceRole(`SELECT notes FROM roast_sessions WHERE id = '${sessionId}'`, a.user.id), 'A only');
    assert.equal(asServiceRole(`WITH u AS (UPDATE roast_sessions SET notes = 'B' WHERE id = '${sessionId}' RETURNING id) SELECT count(*) FROM u`, b.user.id), '0');
    assert.equal(asServiceRole(`WITH d AS (DELETE FROM roast_sessions WHERE id = '${sessionId}' RETURNING id) SELECT count(*) FROM d`, b.user.id), '0');
    assert.throws(
      () =>
        asServiceRole(
          `INSERT INTO roast_sessions (id, user_id, created_at) VALUES ('${randomUUID()}', '${a.user.id}', 'now')`,
          b.user.id,
        ),
      /row-level security/,
    );
    assert.throws(
      () => asServiceRole("INSERT INTO manufacturers (id, name, created_at) VALUES ('m', 'M', 'now')", b.user.id),
      /row-level security/,
    );
    assert.equal(asServiceRole(`SELECT notes FROM roast_sessions WHERE id = '${sessionId}'`, a.user.id), 'A only');
  });

  test('table requests run under the request role: it owns nothing, reads no account data and cannot lift the policies', async () => {
    const asRequestRole = (sql, userId) => asServiceRole(sql, userId, 'brimvale_request');
    assert.equal(asRequestRole("SELECT count(*) FROM pg_class WHERE relowner = 'brimvale_request'::regrole"), '0');
    for (const sql of [
      'SELECT count(*) FROM auth_users',
      'SELECT count(*) FROM auth_refresh_tokens',
      'SELECT value FROM service_settings',
      'ALTER TABLE roast_sessions NO FORCE ROW LEVEL SECURITY',
      'ALTER TABLE roast_sessions DISABLE ROW LEVEL SECURITY',
      'DROP POLICY own_rows ON roast_sessions',
    ]) {
      assert.throws(() => asRequestRole(sql), /permission denied|must be owner/, sql);
    }
    assert.equal(asRequestRole(`SELECT count(*) FROM roast_sessions WHERE id = '${sessionId}'`, b.user.id), '0');
    assert.equal(asRequestRole(`SELECT notes FROM roast_sessions WHERE id = '${sessionId}'`, a.user.id), 'A only');

    // The service's table requests hold only the request role's grants; accounts keep working.
    const superuser = (sql) => cloud.postgres.psql(sql, 'postgres', 'brimvale');
    superuser('REVOKE SELECT ON roast_sessions FROM brimvale_request');
    try {
      const { error, status } = await a.client.from('roast_sessions').select('id');
      assert.equal(status, 403);
      assert.equal(error.code, '42501');
      assert.equal((await a.client.auth.getUser()).error, null);
    } finally {
      superuser('GRANT SELECT ON roast_sessions TO brimvale_request');
    }
    assert.equal((await a.client.from('roast_sessions').select('id')).data.length, 1);
  });

  test('the service refuses a login role without a proper request role', () => {
    const superuser = (sql) => cloud.postgres.psql(sql, 'postgres', 'brimvale');
    superuser('CREATE ROLE stray LOGIN; CREATE ROLE lonely LOGIN; CREATE ROLE lonely_request NOLOGIN');
    superuser('CREATE ROLE owning_request NOLOGIN; CREATE ROLE owning LOGIN IN ROLE owning_request');
    superuser('CREATE TABLE stray_table (id int); ALTER TABLE stray_table OWNER TO owning_request');
    for (const [role, message] of [
      ['stray', /request role stray_request does not exist/],
      ['lonely', /lonely is not a member of the request role lonely_request/],
      ['owning', /request role owning_request owns tables/],
    ]) {
      const url = cloud.postgres.url.replace('postgresql://brimvale@', `postgresql://${role}@`);
      let failure;
      try {
        execFileSync(cloudBinary, ['--database', url, '--port', '0'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 20000 });
      } catch (error) {
        failure = error;
      }
      assert.ok(failure, `${role}: the service must not run`);
      assert.match(failure.stderr, message, role);
    }
  });

  test('the service refuses to start as a superuser, which would skip the policies silently', () => {
    const superuserUrl = cloud.postgres.url.replace('postgresql://brimvale@', 'postgresql://postgres@');
    let failure;
    try {
      execFileSync(cloudBinary, ['--database', superuserUrl, '--port', '0'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 20000 });
    } catch (error) {
      failure = error;
    }
    assert.ok(failure, 'the service must not run');
    assert.equal(failure.status, 1);
    assert.match(failure.stderr, /superuser or has BYPASSRLS/);
  });
});
