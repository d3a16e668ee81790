// On PostgreSQL the ownership rules hold inside the database as well: the
// tables force row-level security on the very role the service connects as,
// and the service refuses a role that would bypass the policies.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { cloudBinary, cloudEngines, signedUpClient, startCloud } from './cloud.js';

const tables = [
  'general_settings', 'roast_sessions', 'roast_profiles', 'profile_triggers', 'roasters',
  'live_roast_sessions', 'roaster_presets', 'manufacturers', 'product_master', 'roastery_user',
];

describe('row-level security on PostgreSQL', { skip: !cloudEngines.includes('postgres') }, () => {
  let cloud;
  let a;
  let b;
  let sessionId;
  // psql as the service's own role, with brimvale.user_id set for the session.
  const asServiceRole = (sql, userId) =>
    execFileSync('/usr/lib/postgresql/15/bin/psql', [cloud.postgres.url, '-v', 'ON_ERROR_STOP=1', '-Atc', sql], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, PGOPTIONS: userId ? `-c brimvale.user_id=${userId}` : '' },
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
