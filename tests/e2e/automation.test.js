// Automation against the real executable and the roaster simulator's write
// log: what the operator and the loaded profile send must be exactly what
// reaches the controller.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchChromium, saveScreenshot, startBrimvale } from './brimvale.js';
import { routeCloud, signedUpClient, startCloud } from './cloud.js';
import { startSimulator } from './simulator.js';

const SCREEN = { width: 1024, height: 768 };
const REGISTER = 6;
const COIL = 5;

const registerMap = {
  protocol: 'modbus',
  functionCode: 4,
  unitId: 1,
  sensors: {
    bean: { enabled: true, name: 'Bean', unit: '°C', address: 0, dataType: 'f32', scale: 1 },
    air: { enabled: true, name: 'Air', unit: '°C', address: 2, dataType: 'f32', scale: 1 },
    burner: { enabled: true, name: 'Burner', unit: '%', address: 0, dataType: 'u16', scale: 1, functionCode: 3 },
  },
};
const controlMap = {
  protocol: 'modbus',
  commands: [
    { id: 'burner', labelKey: 'burner', category: 'slider', address: 0, min: 0, max: 100, unit: '%', triggerEnabled: true },
    { id: 'airflow', labelKey: 'airflow', category: 'slider', address: 1, min: 0, max: 100, unit: '%', triggerEnabled: true },
  ],
};
const switchMap = {
  protocol: 'modbus',
  commands: [{ id: 'burner_on', labelKey: 'custom:Burner power', category: 'button', writeType: 'bool', address: 0, triggerEnabled: true }],
};

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function waitFor(check, { timeoutMs = 15000, what = 'condition' } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(200);
  }
}

describe('automation and profiles against the roaster simulator', () => {
  let sim;
  let cloud;
  let app;
  let browser;
  let page;
  let consoleLines = [];

  const writes = (kind, address) => sim.writes().filter((write) => write.function === kind && write.address === address);
  const sql = (statement, params = []) => page.evaluate(([s, p]) => window.brimvale.invoke('db_execute', { request: { sql: s, params: p } }), [statement, params]);
  const query = (statement, params = []) => page.evaluate(([s, p]) => window.brimvale.invoke('db_query', { request: { sql: s, params: p } }), [statement, params]);
  const rail = (name) => page.getByRole('button', { name, exact: true }).first();

  before(async () => {
    [sim, cloud, app] = await Promise.all([startSimulator({ timeScale: 1 }), startCloud(), startBrimvale()]);
    browser = await launchChromium();
    const context = await browser.newContext({ viewport: SCREEN, locale: 'en-US' });
    await routeCloud(context, cloud);
    page = await context.newPage();
    page.on('console', (message) => consoleLines.push(message.text()));
    await page.goto(app.url);
    await page.waitForFunction(() => window.brimvale !== undefined);
    const account = await signedUpClient(cloud);
    await page.getByLabel('Email').fill(account.email);
    await page.getByLabel('Password').fill(account.password);
    await page.getByRole('button', { name: 'Log in', exact: true }).click();
    await page.getByTestId('roasting-page').waitFor();
    // The notification is an audio element the page creates itself: count its starts.
    await page.evaluate(() => {
      window.__plays = [];
      const play = HTMLMediaElement.prototype.play;
      HTMLMediaElement.prototype.play = function () {
        window.__plays.push(this.src);
        return play.call(this).catch(() => {});
      };
    });
    await sql(
      `INSERT INTO roasters (id, name, manufacturer, model, capacity, heat_source, connection_type, ip_address, default_port, sampling_interval,
        protocol, register_map, switch_command_map, control_command_map, is_active) VALUES (?1, ?2, ?3, ?4, 1, 'electric', 'ethernet', '127.0.0.1', ?5, 1000, 'modbus', ?6, ?7, ?8, 1)`,
      ['sim-1', 'Simulator', 'Brimvale', 'Sim', sim.port, JSON.stringify(registerMap), JSON.stringify(switchMap), JSON.stringify(controlMap)],
    );
    await page.getByTestId('connection-status').filter({ hasText: 'Connected' }).waitFor({ timeout: 20000 });
  });
  after(async () => {
    await browser?.close();
    await Promise.all([app?.stop(), sim?.stop(), cloud?.stop()]);
  });

  it('a slider step writes the expected register value once', async () => {
    const field = page.getByLabel(/^Burner/).first();
    await waitFor(async () => /^\d+$/.test(await field.inputValue()), { what: 'the burner value from the live data' });
    const current = Number(await field.inputValue());
    const before = writes(REGISTER, 0).length;
    await page.getByRole('button', { name: '+1', exact: true }).first().click();
    await page.getByRole('button', { name: '+1', exact: true }).first().click();
    await waitFor(() => writes(REGISTER, 0).length > before, { what: 'the slider write' });
    await sleep(1500);
    const made = writes(REGISTER, 0).slice(before);
    assert.deepEqual(made.map((write) => write.value), [Math.min(100, current + 2)]);
    await saveScreenshot(page, 'automation-roasting-controls');
  });

  it('a switch button writes its coil', async () => {
    await page.getByRole('tab', { name: 'Roaster controls' }).click();
    const before = writes(COIL, 0).length;
    await page.getByRole('button', { name: 'Burner power', exact: true }).click();
    await waitFor(() => writes(COIL, 0).length > before, { what: 'the coil write' });
    assert.deepEqual(writes(COIL, 0).slice(before).map((write) => write.value), [true]);
  });

  it('a created profile with a burner curve and a trigger loads, writes t = 0 before "Applied", follows the curve and fires once', async () => {
    await rail('Profiles').click();
    await page.getByRole('button', { name: '+ New Profile' }).click();
    await page.getByLabel('Profile Name *').fill('Kenya AA');
    await page.getByLabel('Roaster model').selectOption('sim-1');
    await saveScreenshot(page, 'automation-create-profile');
    await page.getByRole('button', { name: 'Create Profile' }).click();

    await page.getByRole('tab', { name: 'Setpoints' }).click();
    await page.getByRole('button', { name: /Burner/ }).first().click();
    for (const [time, value] of [['0:00', '40'], ['0:05', '60'], ['0:10', '80']]) {
      await page.getByLabel('Time', { exact: true }).last().fill(time);
      await page.getByLabel('Value', { exact: true }).last().fill(value);
      await page.getByRole('button', { name: '+ Add', exact: true }).click();
    }
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('button', { name: 'Saved', exact: true }).waitFor();

    await page.getByRole('button', { name: '+ Add Automation' }).click();
    await saveScreenshot(page, 'automation-trigger-dialog');
    await page.getByRole('dialog').getByLabel('Value', { exact: true }).first().fill('00:05');
    await page.getByRole('dialog').getByLabel('Before Turning Point').check();
    await page.getByRole('dialog').getByLabel('Then').first().selectOption('notification');
    await page.getByRole('button', { name: 'Add', exact: true }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    await saveScreenshot(page, 'automation-profile-editor');

    const before = writes(REGISTER, 0).length;
    await page.getByRole('button', { name: 'Load', exact: true }).click();
    await page.getByRole('button', { name: 'Confirm' }).click();
    await page.getByTestId('roasting-page').waitFor();
    const loadWrites = writes(REGISTER, 0).slice(before);
    assert.deepEqual(loadWrites.map((write) => write.value), [40], 'the first setpoint is written before the page switches');

    const recordStart = writes(REGISTER, 0).length;
    await page.getByTestId('record-button').click();
    if ((await page.getByTestId('record-button').textContent()).includes('Record')) await page.getByTestId('record-button').click();
    await page.getByRole('button', { name: /^CHARGE/ }).click();
    // Automation keeps running on another view.
    await rail('Profiles').click();
    await waitFor(() => writes(REGISTER, 0).slice(recordStart).some((write) => write.value === 80), { timeoutMs: 40000, what: 'the last setpoint' });
    const values = writes(REGISTER, 0).slice(recordStart).map((write) => write.value);
    assert.ok(values.length >= 2, `burner writes follow the curve: ${values}`);
    assert.deepEqual([...values].sort((a, b) => a - b), values, `rising with the curve: ${values}`);
    assert.equal(values.at(-1), 80);

    await rail('Roasting').click();
    await waitFor(() => consoleLines.some((line) => line.includes('→ notification')), { what: 'the trigger' });
    assert.equal(consoleLines.filter((line) => line.includes('FIRED')).length, 1);
    assert.ok((await page.evaluate(() => window.__plays)).some((src) => src.endsWith('/assets/trigger-notification-IsaVly2E.mp3')));

    await page.getByTestId('record-button').click();
    const afterStop = sim.writes().length;
    await sleep(6000);
    assert.equal(sim.writes().length, afterStop, 'no write after Stop');
    await saveScreenshot(page, 'automation-after-stop');
    await page.getByRole('dialog').getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    // One control event per burner write that reached the controller, typed as power.
    const [session] = await waitFor(async () => { const rows = await query('SELECT control_events_json FROM roast_sessions WHERE control_events_json IS NOT NULL'); return rows.length > 0 && rows; }, { what: 'the saved roast' });
    const burnerEvents = JSON.parse(session.control_events_json).filter((event) => event[1] === 3);
    assert.deepEqual(burnerEvents.map((event) => event[2]), values);
  });

  it('Save As copies the triggers; bulk delete asks first', async () => {
    await rail('Profiles').click();
    await page.getByText('Kenya AA', { exact: true }).first().click();
    await page.getByRole('button', { name: 'Save options' }).click();
    await page.getByRole('menuitem', { name: 'Save As...' }).click();
    await page.getByRole('button', { name: 'Confirm' }).click();
    await page.getByRole('heading', { name: 'Kenya AA_copy' }).waitFor();
    const copies = await query("SELECT t.name FROM profile_triggers t JOIN roast_profiles p ON p.id = t.profile_id WHERE p.name = 'Kenya AA_copy'");
    assert.equal(copies.length, 1);

    await page.getByRole('button', { name: '← Back' }).click();
    await saveScreenshot(page, 'automation-profile-list');
    for (const name of ['Kenya AA', 'Kenya AA_copy']) await page.getByRole('checkbox', { name, exact: true }).check();
    await page.getByRole('button', { name: 'Delete Selected 2' }).click();
    await page.getByRole('dialog', { name: 'Bulk Delete' }).waitFor();
    assert.equal((await query('SELECT id FROM roast_profiles')).length, 2, 'nothing deleted before the confirmation');
    await saveScreenshot(page, 'automation-bulk-delete');
    await page.getByRole('button', { name: 'Delete 2' }).click();
    await waitFor(async () => (await query('SELECT id FROM roast_profiles')).length === 0, { what: 'the deletion' });
    assert.equal((await query('SELECT id FROM profile_triggers')).length, 0);
  });
});
