// Two devices of one account kept in step through the hosted service: a
// roaster, a profile with its trigger and a recorded roast made on device A
// reach device B through B's Sync buttons, deletions follow, and another
// account sees and changes none of it. The real executables, the service,
// the roaster simulator and Chromium.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchChromium, saveScreenshot } from './brimvale.js';
import { nodeClient, signedUpClient, startCloud } from './cloud.js';
import { connectSimulator, recordUntilCharged, startTwoDevices, stopAndSave, until } from './devices.js';
import { startSimulator } from './simulator.js';

describe('synchronisation between two devices of one account', () => {
  let cloud;
  let sim;
  let browser;
  let a;
  let b;
  let account;
  let owner; // the account's own client in Node, to look at the cloud rows
  let ownerId;
  const ids = {};

  before(async () => {
    [cloud, sim] = await Promise.all([startCloud(), startSimulator({ timeScale: 8 })]);
    browser = await launchChromium();
    ({ a, b, account } = await startTwoDevices(browser, cloud, { settings: { startDelaySeconds: 2 } }));
    owner = nodeClient(cloud);
    const { error } = await owner.auth.signInWithPassword({ email: account.email, password: account.password });
    if (error) throw error;
    ownerId = (await owner.auth.getUser()).data.user.id;
  });
  after(async () => {
    await browser?.close();
    await Promise.all([a?.app.stop(), b?.app.stop(), sim?.stop(), cloud?.stop()]);
  });

  it('brings a roaster registered on A to B with the connections Sync', async () => {
    await connectSimulator(a, sim);
    const [mine] = await a.query('SELECT id, register_map, control_command_map FROM roasters');
    ids.roaster = mine.id;
    // The new roaster went to the service on its own after the save.
    await until(async () => (await owner.from('roasters').select('id').eq('id', mine.id)).data?.length === 1, 'the pushed roaster');

    await b.settingsSection('Connections');
    await b.page.getByRole('button', { name: 'Sync', exact: true }).click();
    await b.page.getByRole('status').filter({ hasText: 'Sync complete' }).waitFor({ timeout: 10000 });
    await b.page.getByRole('switch', { name: 'Simulator' }).waitFor();
    const rows = await b.query('SELECT id, name, register_map, control_command_map, is_active, synced_at FROM roasters');
    assert.equal(rows.length, 1);
    assert.equal(rows[0].id, mine.id);
    assert.deepEqual(JSON.parse(rows[0].register_map), JSON.parse(mine.register_map));
    assert.deepEqual(JSON.parse(rows[0].control_command_map), JSON.parse(mine.control_command_map));
    // Which roaster a device drives is its own choice: a roaster new here arrives inactive.
    assert.equal(rows[0].is_active, 0);
    assert.ok(rows[0].synced_at);
    await saveScreenshot(b.page, 'sync-roaster-on-b');
  });

  it('brings a roaster back on the service when B edits it after another device deleted it', async () => {
    const deletedAt = new Date().toISOString();
    const { error } = await owner.from('roasters').update({ deleted_at: deletedAt }).eq('id', ids.roaster);
    assert.equal(error, null);
    await b.page.getByRole('button', { name: /Simulator/ }).first().click();
    await b.page.getByLabel('Sampling interval (ms)', { exact: true }).fill('300');
    await b.page.getByRole('button', { name: 'Save' }).click();
    const back = await until(async () => {
      const { data } = await owner.from('roasters').select('deleted_at, sampling_interval').eq('id', ids.roaster).single();
      return data?.deleted_at === null && data.sampling_interval === 300 ? data : null;
    }, 'the edited roaster back on the service');
    assert.equal(back.deleted_at, null);
    const [{ synced_at: before }] = await b.query('SELECT synced_at FROM roasters');
    await b.page.getByRole('button', { name: 'Sync', exact: true }).click();
    // The next Sync keeps it: the row is stamped afresh, not removed.
    const [kept] = await until(async () => {
      const rows = await b.query('SELECT id, sampling_interval, synced_at FROM roasters');
      return rows.length !== 1 || rows[0].synced_at !== before ? rows : null;
    }, 'the next sync');
    assert.deepEqual({ id: kept.id, interval: kept.sampling_interval }, { id: ids.roaster, interval: 300 });
  });

  it('brings a profile and its trigger from A to B with the profile list Sync, and a later change back', async () => {
    await a.rail('Profiles').click();
    await a.page.getByRole('button', { name: '+ New Profile' }).click();
    await a.page.getByLabel('Profile Name *').fill('Two Device Kenya');
    await a.page.getByRole('button', { name: 'Create Profile' }).click();
    const [profile] = await until(() => a.query("SELECT id FROM roast_profiles WHERE name = 'Two Device Kenya'"), 'the new profile');
    ids.profile = profile.id;
    const conditions = [{ id: 'c1', condition: 'bt', operation: 'gte', value: '180' }];
    const actions = [{ id: 'a1', action: 'power', value: 60, timerEnabled: true, timerDuration: 30 }];
    await a.execute(
      'INSERT INTO profile_triggers (id, profile_id, name, enabled, before_tp, persist_after_stop, conditions, actions, display_order) VALUES (?1, ?2, ?3, 1, 0, 1, ?4, ?5, 0)',
      ['3d8f8a5e-51c1-4c55-9a55-2f8f5d7b9c01', profile.id, 'Nearly there', JSON.stringify(conditions), JSON.stringify(actions)],
    );

    await a.rail('Profiles').click();
    await a.page.getByRole('button', { name: 'Sync', exact: true }).click();
    await a.page.getByRole('status').filter({ hasText: /^Sync complete: 1 pushed, 0 pulled/ }).waitFor({ timeout: 10000 });

    await b.rail('Profiles').click();
    await b.page.getByRole('button', { name: 'Sync', exact: true }).click();
    await b.page.getByRole('status').filter({ hasText: 'Sync complete: 0 pushed, 1 pulled, 0 updated, 0 deleted.' }).waitFor({ timeout: 10000 });
    await b.page.getByRole('cell', { name: 'Two Device Kenya', exact: true }).first().waitFor();
    const [copy] = await b.query('SELECT id, synced_at FROM roast_profiles');
    assert.equal(copy.id, profile.id);
    assert.ok(copy.synced_at);
    const triggers = await b.query('SELECT name, enabled, before_tp, persist_after_stop, conditions, actions FROM profile_triggers WHERE profile_id = ?1', [profile.id]);
    assert.equal(triggers.length, 1);
    assert.deepEqual(
      { ...triggers[0], conditions: JSON.parse(triggers[0].conditions), actions: JSON.parse(triggers[0].actions) },
      { name: 'Nearly there', enabled: 1, before_tp: 0, persist_after_stop: 1, conditions, actions },
    );
    await saveScreenshot(b.page, 'sync-profile-on-b');

    // Renamed on B: the newer copy goes up from B and replaces A's at A's next Sync.
    await b.page.getByRole('button', { name: 'Profile actions' }).first().click();
    await b.page.getByRole('menuitem', { name: 'Edit' }).click();
    await b.page.getByLabel('Name', { exact: true }).fill('Two Device Kenya B');
    await b.page.getByLabel('Name', { exact: true }).press('Tab');
    await b.page.getByRole('button', { name: 'Save', exact: true }).click();
    await until(async () => (await b.query('SELECT name FROM roast_profiles'))[0]?.name === 'Two Device Kenya B', 'the renamed profile on B');
    await b.rail('Profiles').click();
    await b.page.getByRole('button', { name: 'Sync', exact: true }).click();
    await b.page.getByRole('status').filter({ hasText: 'Sync complete: 1 pushed, 0 pulled, 0 updated, 0 deleted.' }).waitFor({ timeout: 10000 });
    await a.page.getByRole('button', { name: 'Sync', exact: true }).click();
    await a.page.getByRole('status').filter({ hasText: 'Sync complete: 0 pushed, 0 pulled, 1 updated, 0 deleted.' }).waitFor({ timeout: 10000 });
    const [renamed] = await a.query('SELECT name FROM roast_profiles WHERE id = ?1', [profile.id]);
    assert.equal(renamed.name, 'Two Device Kenya B');
    assert.equal((await a.query('SELECT id FROM profile_triggers WHERE profile_id = ?1', [profile.id])).length, 1);
  });

  it('brings a roast recorded and saved on A to B with the batch history Sync, and a later change back', async () => {
    await recordUntilCharged(a, sim);
    await a.page.waitForTimeout(4000);
    await stopAndSave(a, { notes: 'roasted on A' });
    const [saved] = await a.query('SELECT id, data_points_json, events_json, phases_json, notes FROM roast_sessions');
    ids.session = saved.id;
    // The save pushes the roast by itself and stamps the row.
    await until(async () => (await a.query('SELECT synced_at FROM roast_sessions WHERE id = ?1', [saved.id]))[0]?.synced_at, 'the pushed roast');

    await b.rail('Batch History').click();
    await b.page.getByRole('button', { name: 'Sync', exact: true }).click();
    await b.page.getByText('0 pushed, 1 pulled, 0 updated').waitFor({ timeout: 10000 });
    assert.equal(await b.page.getByRole('table').getByRole('row').count(), 2, 'heading and one roast');
    const [copy] = await b.query('SELECT id, data_points_json, events_json, phases_json, notes, deleted_at FROM roast_sessions');
    assert.equal(copy.id, saved.id);
    assert.equal(copy.notes, 'roasted on A');
    assert.equal(copy.deleted_at, null);
    const points = JSON.parse(copy.data_points_json);
    assert.ok(points.length > 5, `points: ${points.length}`);
    assert.deepEqual(points, JSON.parse(saved.data_points_json));
    assert.deepEqual(JSON.parse(copy.events_json), JSON.parse(saved.events_json));
    assert.deepEqual(JSON.parse(copy.phases_json), JSON.parse(saved.phases_json));
    assert.ok(JSON.parse(copy.events_json).some((e) => e.type === 'charge'));
    await saveScreenshot(b.page, 'sync-roast-on-b');

    // Renamed on B: the newer row goes up from B and overwrites A's whole row at A's next Sync.
    await b.page.getByRole('table').getByRole('row').nth(1).click();
    await b.page.getByLabel('Name', { exact: true }).fill('Renamed on B');
    await b.page.getByRole('button', { name: 'Save Changes' }).click();
    await b.page.getByText('Saved', { exact: true }).waitFor();
    await b.page.getByRole('main').getByRole('button', { name: 'Back', exact: true }).click();
    await b.page.getByRole('button', { name: 'Sync', exact: true }).click();
    await b.page.getByText('1 pushed, 0 pulled, 0 updated').waitFor({ timeout: 10000 });
    await a.rail('Batch History').click();
    await a.page.getByRole('button', { name: 'Sync', exact: true }).click();
    await a.page.getByText('0 pushed, 0 pulled, 1 updated').waitFor({ timeout: 10000 });
    await a.page.getByRole('cell', { name: 'Renamed on B' }).first().waitFor();
    const columns =
      'id, bean_id, profile_id, roaster_id, start_time, end_time, charge_temp, charge_weight, drop_temp, drop_weight, weight_loss, ' +
      'development_ratio, roasting_time, first_crack_time, first_crack_temp, dry_end_time, notes, rating, name, operator, bean_name, ' +
      'roaster_name, created_at, updated_at, deleted_at, data_points_json, control_events_json, events_json, phases_json';
    const [onA] = await a.query(`SELECT ${columns} FROM roast_sessions`);
    const [onB] = await b.query(`SELECT ${columns} FROM roast_sessions`);
    assert.equal(onA.name, 'Renamed on B');
    assert.deepEqual(onA, onB);
  });

  it('shows another account none of these rows and lets it change none of them', async () => {
    const stranger = await signedUpClient(cloud, { tag: 'stranger' });
    const mine = { roast_sessions: ids.session, roast_profiles: ids.profile, roasters: ids.roaster };
    for (const [table, id] of Object.entries(mine)) {
      const own = await owner.from(table).select('id').eq('id', id);
      assert.equal(own.data?.length, 1, `the owner sees its ${table} row`);
      const theirs = await stranger.client.from(table).select('*');
      assert.equal(theirs.error, null);
      assert.deepEqual(theirs.data, [], `${table} as seen by another account`);
      await stranger.client.from(table).update({ name: 'taken over' }).eq('id', id);
      const asOwner = await stranger.client.from(table).upsert({ id, user_id: ownerId, name: 'taken over' }, { onConflict: 'id' });
      assert.equal(asOwner.error?.code, '42501', `${table}: writing in the owner's name is refused`);
      const asSelf = await stranger.client.from(table).upsert({ id, user_id: stranger.user.id, name: 'taken over' }, { onConflict: 'id' });
      assert.ok(asSelf.error, `${table}: taking over the owner's id is refused`);
      const after = await owner.from(table).select('name').eq('id', id).single();
      assert.notEqual(after.data.name, 'taken over', `${table} row unchanged`);
    }
    const triggers = await stranger.client.from('profile_triggers').select('*');
    assert.deepEqual(triggers.data, []);
    stranger.client.realtime.disconnect();
  });

  it('passes deletions on: a roast, a profile and a roaster deleted on A leave B at its next Sync', async () => {
    await a.rail('Batch History').click();
    await a.page.getByRole('table').getByRole('checkbox').nth(1).check();
    await a.page.getByRole('button', { name: 'Delete (1)' }).click();
    await a.page.getByRole('dialog', { name: 'Confirm Delete' }).getByRole('button', { name: 'Yes' }).click();
    await a.page.getByText('No batches yet. Start your first roasting session!').waitFor();
    await until(async () => (await owner.from('roast_sessions').select('deleted_at').eq('id', ids.session).single()).data?.deleted_at, 'the cloud soft delete');

    await a.rail('Profiles').click();
    await a.page.getByRole('button', { name: 'Profile actions' }).first().click();
    await a.page.getByRole('menuitem', { name: 'Delete' }).click();
    await a.page.getByRole('dialog').getByRole('button', { name: 'Delete', exact: true }).click();
    await until(async () => (await owner.from('roast_profiles').select('id').eq('id', ids.profile)).data?.length === 0, 'the cloud profile delete');

    await b.rail('Batch History').click();
    await b.page.getByRole('button', { name: 'Sync', exact: true }).click();
    await b.page.getByText('No batches yet. Start your first roasting session!').waitFor({ timeout: 10000 });
    const [gone] = await b.query('SELECT deleted_at FROM roast_sessions WHERE id = ?1', [ids.session]);
    assert.ok(gone.deleted_at, 'soft-deleted on B');

    await b.rail('Profiles').click();
    await b.page.getByRole('button', { name: 'Sync', exact: true }).click();
    await b.page.getByRole('status').filter({ hasText: /1 deleted\.$/ }).waitFor({ timeout: 10000 });
    assert.deepEqual(await b.query('SELECT id FROM roast_profiles'), []);
    assert.deepEqual(await b.query('SELECT id FROM profile_triggers'), []);

    await a.settingsSection('Connections');
    await a.page.getByRole('button', { name: /Simulator/ }).first().click();
    await a.page.getByRole('button', { name: 'Delete', exact: true }).click();
    await a.page.getByRole('alertdialog', { name: 'Confirm Delete' }).getByRole('button', { name: 'Yes' }).click();
    await until(async () => (await owner.from('roasters').select('deleted_at').eq('id', ids.roaster).single()).data?.deleted_at, 'the cloud roaster soft delete');

    await b.settingsSection('Connections');
    await b.page.getByRole('button', { name: 'Sync', exact: true }).click();
    await b.page.getByRole('status').filter({ hasText: 'Sync complete' }).waitFor({ timeout: 10000 });
    await b.page.getByRole('switch', { name: 'Simulator' }).waitFor({ state: 'detached' });
    assert.deepEqual(await b.query('SELECT id FROM roasters'), []);
  });
});
