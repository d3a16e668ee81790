// From the Stop button to a stored, listed, exported and replayable roast:
// the real executable, the hosted service, the roaster simulator and Chromium.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { enterApp, launchChromium, openApp, saveScreenshot, startBrimvale } from './brimvale.js';
import { startCloud } from './cloud.js';
import { connectSimulator, device } from './devices.js';
import { startSimulator } from './simulator.js';

describe('recording and saving a roast', () => {
  let cloud;
  let app;
  let sim;
  let browser;
  let page;
  let exportDir;

  const invoke = (cmd, args) => page.evaluate(([c, a]) => window.brimvale.invoke(c, a), [cmd, args]);
  const query = async (sql, params = []) => invoke('db_query', { request: { sql, params } });
  const execute = async (sql, params = []) => invoke('db_execute', { request: { sql, params } });
  const record = () => page.getByTestId('record-button');
  const rail = (name) => page.getByRole('navigation').getByRole('button', { name, exact: true });

  // Standby, the start countdown, recording; the beans go in once it runs.
  async function recordRoast() {
    await rail('Roasting').click();
    await record().click();
    await record().filter({ hasText: /Record\(\d+s\)/ }).waitFor();
    await record().click();
    await record().filter({ hasText: 'Stop' }).waitFor({ timeout: 15000 });
    await sim.charge();
    // The simulator drops the beans by itself; the detector marks DROP.
    await page.locator('button[data-event="drop"]').filter({ hasText: '°' }).waitFor({ timeout: 150000 });
  }

  before(async () => {
    exportDir = mkdtempSync(join(tmpdir(), 'brimvale-exports-'));
    [cloud, app, sim] = await Promise.all([startCloud(), startBrimvale(), startSimulator({ timeScale: 8 })]);
    browser = await launchChromium();
    ({ page } = await openApp(browser, app, { cloud, viewport: { width: 1024, height: 768 } }));
    await enterApp(page);
    const dev = device(app, page);
    await dev.applySettings({ autoExportAlog: true, exportDir, startDelaySeconds: 2, replayEnabled: true });
    await connectSimulator(dev, sim);
  });
  after(async () => {
    await browser?.close();
    await Promise.all([app?.stop(), sim?.stop(), cloud?.stop()]);
    if (exportDir) rmSync(exportDir, { recursive: true, force: true });
  });

  it('stores a whole roast: points, events, phases, metrics and the start weight', async () => {
    await recordRoast();
    await saveScreenshot(page, 'recording-after-drop');
    await record().click();
    const dialog = page.getByRole('dialog', { name: 'Save Roast Session' });
    await dialog.waitFor();
    await dialog.getByLabel(/Start Weight/).fill('1.2');
    await dialog.getByLabel(/End Weight/).fill('1.0');
    await dialog.getByLabel('Notes').fill('e2e roast');
    await saveScreenshot(page, 'save-dialog');

    // A refused write keeps the roast and the dialog; the retry stores it.
    await execute(
      "CREATE TEMP TRIGGER refuse_save BEFORE UPDATE OF data_points_json ON roast_sessions BEGIN SELECT RAISE(ABORT, 'refused for the test'); END",
    );
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'refused for the test' }).waitFor();
    await execute('DROP TRIGGER refuse_save');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.waitFor({ state: 'detached' });

    const [row] = await query(
      'SELECT id, charge_weight, drop_weight, notes, roasting_time, data_points_json, events_json, phases_json, weight_loss_amount FROM roast_sessions',
    );
    const points = JSON.parse(row.data_points_json);
    assert.ok(points.length > 20, `points stored: ${points.length}`);
    assert.ok(points.every((p) => Array.isArray(p) && p.length === 8));
    const types = JSON.parse(row.events_json).map((e) => e.type);
    for (const type of ['charge', 'tp', 'dry_end', 'fc_start', 'drop']) assert.ok(types.includes(type), `${type} in ${types}`);
    const phases = JSON.parse(row.phases_json);
    const total = phases.reduce((sum, p) => sum + p.duration, 0);
    assert.ok(Math.abs(total - row.roasting_time) < 1e-6, `phases ${total} vs roasting time ${row.roasting_time}`);
    assert.equal(row.charge_weight, 1200);
    assert.equal(row.drop_weight, 1000);
    assert.equal(row.weight_loss_amount, 200);
    assert.equal(row.notes, 'e2e roast');

    const files = readdirSync(exportDir);
    assert.equal(files.length, 1);
    const imported = await invoke('import_artisan', { request: { path: join(exportDir, files[0]) } });
    assert.equal(imported.point_count, points.length);
    assert.ok(imported.first_crack_time !== null && imported.drop_time !== null);
  });

  it('gives a second roast of the day its own export file and leaves the first as it was', async () => {
    const [first] = readdirSync(exportDir);
    const firstBytes = readFileSync(join(exportDir, first));
    await recordRoast();
    await record().click();
    const dialog = page.getByRole('dialog', { name: 'Save Roast Session' });
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.waitFor({ state: 'detached' });

    const files = readdirSync(exportDir).sort();
    assert.equal(files.length, 2, `files: ${files}`);
    for (const file of files) assert.match(file, /^\d{8}_\d{6}_[A-Za-z0-9_-]+_[A-Za-z0-9_-]{1,8}\.alog$/);
    for (const { id } of await query('SELECT id FROM roast_sessions')) {
      const idPart = id.replace(/[^A-Za-z0-9_-]/g, '').slice(0, 8);
      assert.equal(files.filter((file) => file.endsWith(`_${idPart}.alog`)).length, 1, `${idPart} in ${files}`);
    }
    assert.ok(readFileSync(join(exportDir, first)).equals(firstBytes), 'the first file is unchanged');
  });

  it('replays the stored roast at 128x to the end, point for point on the CHARGE axis, once the roaster is off', async () => {
    const [stored] = await query('SELECT id, data_points_json, events_json FROM roast_sessions ORDER BY created_at DESC LIMIT 1');
    await rail('Batch History').click();
    await page.getByRole('row').nth(1).click();
    await page.getByRole('main').getByRole('button', { name: 'Replay', exact: true }).click();
    // A roaster is connected: the roasting view opens, but nothing replays over it.
    await record().waitFor();
    await page.waitForTimeout(1000);
    assert.equal(await page.getByTestId('replay-control').count(), 0);
    assert.doesNotMatch(await record().textContent(), /Stop/);

    await rail('Settings').click();
    await page.getByRole('button', { name: 'Connections', exact: true }).click();
    await page.getByRole('switch', { name: 'Simulator' }).click();
    await page.locator('[role=status][title="Connected"]').waitFor({ state: 'detached', timeout: 20000 });
    await rail('Roasting').click();
    const panel = page.getByTestId('replay-control');
    await panel.getByRole('button', { name: '1x', exact: true }).click();
    await panel.getByRole('button', { name: '128x', exact: true }).click();
    await panel.getByText('Replay Complete').waitFor({ timeout: 60000 });
    await saveScreenshot(page, 'replay-complete');

    // The replayed recording is saved like a live one; its row holds what the screen received.
    await page.getByTestId('side-panel').getByRole('button', { name: 'Save', exact: true }).click();
    let replayed;
    for (let tries = 0; !replayed && tries < 50; tries++) {
      [replayed] = await query("SELECT data_points_json FROM roast_sessions WHERE id LIKE 'replay-%' AND data_points_json IS NOT NULL");
      if (!replayed) await page.waitForTimeout(200);
    }
    assert.ok(replayed, 'the replayed roast was saved');

    const storedPoints = JSON.parse(stored.data_points_json).filter(([, bt, et]) => bt !== null && et !== null && bt >= 0 && et >= 0);
    const charge = JSON.parse(stored.events_json).find((e) => e.type === 'charge');
    const chargeAt = storedPoints.reduce((best, p) => (Math.abs(p[0] - charge.time) < Math.abs(best - charge.time) ? p[0] : best), storedPoints[0][0]);
    const replayedPoints = JSON.parse(replayed.data_points_json);
    assert.equal(replayedPoints.length, storedPoints.length);
    let worst = 0;
    storedPoints.forEach(([t, bt, et], i) => {
      const [rt, rbt, ret] = replayedPoints[i];
      worst = Math.max(worst, Math.abs(rt - (t - chargeAt)), Math.abs(rbt - bt), Math.abs(ret - et));
    });
    assert.ok(worst < 1e-3, `largest difference ${worst}`);
  });

  it('lists the roasts, opens a detail with the chart, and deletes them all after asking', async () => {
    await rail('Batch History').click();
    await page.getByRole('heading', { name: 'Roasting Records' }).waitFor();
    await page.getByRole('row').nth(1).click();
    const back = page.getByRole('main').getByRole('button', { name: 'Back', exact: true });
    await back.waitFor();
    await page.locator('canvas').first().waitFor();
    await saveScreenshot(page, 'batch-detail');
    await back.click();
    await saveScreenshot(page, 'batch-list');

    // The header check box selects the page: the two roasts and the saved replay.
    await page.getByRole('table').getByRole('checkbox').first().check();
    await page.getByRole('button', { name: 'Delete (3)' }).click();
    const confirm = page.getByRole('dialog', { name: 'Confirm Delete' });
    await confirm.getByRole('button', { name: 'Yes' }).click();
    await page.getByText('No batches yet. Start your first roasting session!').waitFor();
    const rows = await query('SELECT deleted_at FROM roast_sessions');
    assert.equal(rows.length, 3);
    assert.ok(rows.every((row) => row.deleted_at));
  });
});
