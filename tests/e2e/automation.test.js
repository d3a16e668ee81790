// Automation against the real executable and the roaster simulator's write
// log: what the operator and the loaded profile send must be exactly what
// reaches the controller, and a replay must send nothing at all.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchChromium, repoRoot, saveScreenshot, startBrimvale } from './brimvale.js';
import { routeCloud, signedUpClient, startCloud } from './cloud.js';
import { SIMULATOR_REGISTER_MAP, startSimulator } from './simulator.js';

const SCREEN = { width: 1024, height: 768 };
const REGISTER = 6;
const COIL = 5;
// The built-in preset of the hosted service's preset list that describes the simulator.
const SIM_PRESET = '5d0c9a62-8f4b-4c2e-9a51-3b7e0f1a2c01';

// The interface's own texts, for finding controls in another language.
const locales = join(repoRoot, 'frontend/src/i18n/locales');
function text(language, key) {
  const [namespace, path] = key.split(':');
  const table = JSON.parse(readFileSync(join(locales, language, `${namespace}.json`), 'utf8'));
  return path.split('.').reduce((node, part) => node[part], table);
}

// A two-minute roast log for the replay, in Artisan's Python-literal form:
// the bean temperature falls after charging and turns at 30 s.
function longRoastLog() {
  const seconds = Array.from({ length: 120 }, (_, i) => i);
  const list = (values) => `[${values.map((v) => v.toFixed(1)).join(', ')}]`;
  return `{'recording_version': '2.10.6', 'mode': 'C', 'title': 'E2E long replay', 'samplinginterval': 1.0, 'timeindex': [0, 0, 0, 0, 0, 0, 0, 0], 'timex': ${list(seconds)}, 'temp1': ${list(seconds.map((s) => 220 - s * 0.1))}, 'temp2': ${list(seconds.map((s) => (s < 30 ? 200 - s * 3.3 : 101 + (s - 30) * 0.6)))}}`;
}

// Nothing sticks out of the window, and no text is cut inside its button;
// what a scrolling box holds shows on scrolling.
async function assertInsideWindow(page, what) {
  const problems = await page.evaluate(() => {
    const out = [];
    const { innerWidth: w, innerHeight: h } = window;
    for (const el of document.body.querySelectorAll('*')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0 || el.closest('[inert]') || el.closest('.u-over')) continue;
      const scroller = el.parentElement?.closest('.overflow-y-auto, .overflow-auto, .overflow-x-auto');
      if (!scroller && (r.right > w + 1 || r.bottom > h + 1)) out.push(`${el.tagName}.${el.className} ends at ${r.right}x${r.bottom}`);
      const button = el.closest('button');
      if (button && el === button && el.scrollWidth > el.clientWidth + 1) out.push(`"${el.textContent}" cut in its button`);
    }
    return out.slice(0, 5);
  });
  assert.deepEqual(problems, [], what);
}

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
  let tmp;

  const writes = (kind, address) => sim.writes().filter((write) => write.function === kind && write.address === address);
  const sql = (statement, params = []) => page.evaluate(([s, p]) => window.brimvale.invoke('db_execute', { request: { sql: s, params: p } }), [statement, params]);
  const query = (statement, params = []) => page.evaluate(([s, p]) => window.brimvale.invoke('db_query', { request: { sql: s, params: p } }), [statement, params]);
  const rail = (name) => page.getByRole('navigation').getByRole('button', { name, exact: true });

  before(async () => {
    tmp = mkdtempSync(join(tmpdir(), 'brimvale-automation-'));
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
        protocol, register_map, preset_id, is_active) VALUES (?1, ?2, ?3, ?4, 1, 'electric', 'ethernet', '127.0.0.1', ?5, 1000, 'modbus', ?6, ?7, 1)`,
      ['sim-1', 'Simulator', 'Brimvale', 'Sim', sim.port, JSON.stringify(SIMULATOR_REGISTER_MAP), SIM_PRESET],
    );
    await page.getByTestId('connection-status').filter({ hasText: 'Connected' }).waitFor({ timeout: 20000 });
  });
  after(async () => {
    // AUTOMATION_CONSOLE=<file> keeps the page console of a run for reading after a failure.
    if (process.env.AUTOMATION_CONSOLE) writeFileSync(process.env.AUTOMATION_CONSOLE, consoleLines.join('\n'));
    await browser?.close();
    await Promise.all([app?.stop(), sim?.stop(), cloud?.stop()]);
    if (tmp) rmSync(tmp, { recursive: true, force: true });
  });

  it('a slider step writes the expected register value once', async () => {
    const field = page.getByTestId('control-sliders').getByLabel('Burner', { exact: true });
    await waitFor(async () => /^\d+$/.test(await field.inputValue()), { what: 'the burner value from the live data' });
    const current = Number(await field.inputValue());
    const before = writes(REGISTER, 0).length;
    const plusOne = page.getByTestId('control-sliders').getByRole('button', { name: '+1', exact: true }).first();
    await plusOne.click();
    await plusOne.click();
    await waitFor(() => writes(REGISTER, 0).length > before, { what: 'the slider write' });
    await sleep(1500);
    const made = writes(REGISTER, 0).slice(before);
    assert.deepEqual(made.map((write) => write.value), [Math.min(100, current + 2)]);
    await saveScreenshot(page, 'automation-roasting-controls');
  });

  it('a switch button in the side panel and a switch card in the drawer write their coils', async () => {
    await page.getByRole('tab', { name: 'Roaster controls' }).click();
    const before = writes(COIL, 0).length;
    await page.getByTestId('side-panel').getByRole('button', { name: 'Burner ON', exact: true }).click();
    await waitFor(() => writes(COIL, 0).length > before, { what: 'the side panel coil write' });

    await page.getByRole('button', { name: 'Controls & Legend' }).click();
    const drawer = page.getByTestId('roasting-drawer');
    await drawer.getByRole('button', { name: 'Roaster controls', exact: true }).click();
    await drawer.getByRole('button', { name: 'Burner OFF', exact: true }).click();
    await waitFor(() => writes(COIL, 0).length > before + 1, { what: 'the drawer coil write' });
    await saveScreenshot(page, 'automation-drawer-controls');
    await page.keyboard.press('Escape');
    // Burner ON writes the coil on, Burner OFF is the inverted command on the same coil.
    assert.deepEqual(writes(COIL, 0).slice(before).map((write) => write.value), [true, false]);
  });

  it('typing over the burner gauge writes the register once', async () => {
    const field = page.getByTestId('gauge-burner').getByLabel('Burner (%)');
    const before = writes(REGISTER, 0).length;
    await field.fill('37');
    await field.press('Enter');
    await waitFor(() => writes(REGISTER, 0).length > before, { what: 'the gauge write' });
    await sleep(500);
    assert.deepEqual(writes(REGISTER, 0).slice(before).map((write) => write.value), [37]);
  });

  it('a created profile with a burner curve and a trigger loads, writes t = 0 before "Applied", follows the curve and fires once', async () => {
    await rail('Profiles').click();
    await page.getByRole('button', { name: '+ New Profile' }).click();
    await page.getByLabel('Profile Name *').fill('Kenya AA');
    await page.getByLabel('Roaster model').selectOption('sim-1');
    await saveScreenshot(page, 'automation-create-profile');
    await page.getByRole('button', { name: 'Create Profile' }).click();

    await page.getByRole('tab', { name: 'Setpoints' }).click();
    // The categories are the preset's sliders, in its display order.
    const categories = page.locator('section button[aria-expanded]');
    await categories.first().waitFor();
    assert.deepEqual(await categories.allTextContents(), ['Burner(%)', 'Airflow(%)', 'Drum Speed(%)']);
    await page.getByRole('button', { name: /^Burner/ }).first().click();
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

  it('a replay with a loaded profile writes nothing; a roaster that connects ends the replay', async () => {
    const [profile] = await query("SELECT id FROM roast_profiles WHERE name = 'Kenya AA'");
    const now = new Date().toISOString();
    // A trigger that would write the burner two seconds into any roast.
    await sql(
      `INSERT INTO profile_triggers (id, profile_id, name, enabled, before_tp, persist_after_stop, conditions, actions, display_order, created_at, updated_at)
        VALUES ('t-burner', ?1, 'Burner up', 1, 1, 0, ?2, ?3, 5, ?4, ?4)`,
      [profile.id, JSON.stringify([{ id: 'c1', condition: 'time', operation: 'gte', value: '0:02' }]), JSON.stringify([{ id: 'a1', action: 'burner', value: 70 }]), now],
    );
    await rail('Settings').click();
    await page.getByRole('button', { name: 'Advanced', exact: true }).click();
    await page.getByRole('switch', { name: /Log replay/ }).click();

    // The roaster goes away; the replay is offered while it is not connected.
    const port = sim.port;
    await sim.stop();
    await rail('Roasting').click();
    const replay = page.getByTestId('replay-control');
    await replay.waitFor({ timeout: 20000 });
    await page.getByTestId('side-panel').getByRole('tab', { name: 'Info' }).click();
    await page.getByLabel('Select Profile').selectOption({ label: 'Kenya AA' });

    const log = join(tmp, 'long.alog');
    writeFileSync(log, longRoastLog());
    page.once('dialog', (dialog) => dialog.accept(log));
    const blockedBefore = consoleLines.filter((line) => line.includes('Replay playing')).length;
    await replay.getByRole('button', { name: 'Select File' }).click();
    await page.getByText('Replay Info').waitFor();
    // The scheduler and the trigger engine run on the replayed roast and are held back at the one write guard.
    await waitFor(() => consoleLines.some((line) => line.includes('FIRED "Burner up"')), { what: 'the trigger firing in the replay' });
    await waitFor(() => consoleLines.filter((line) => line.includes('Replay playing')).length > blockedBefore + 1, { what: 'writes held back' });
    await saveScreenshot(page, 'automation-replay');

    // The roaster comes back while the replay plays: its first point ends the replay.
    sim = await startSimulator({ timeScale: 1, port });
    await page.getByTestId('connection-status').filter({ hasText: 'Connected' }).waitFor({ timeout: 30000 });
    await page.getByText('Replay Info').waitFor({ state: 'detached', timeout: 10000 });
    await sleep(6000);
    assert.deepEqual(sim.writes(), [], 'nothing reached the controller');
    assert.equal(await page.getByTestId('record-button').textContent().then((t) => t.includes('Stop')), false, 'no recording runs');
  });

  it('screenshots of the profile screens and the live controls in English and Korean at two sizes', async () => {
    const sizes = [['1024', { width: 1024, height: 768 }], ['1440', { width: 1440, height: 900 }]];
    for (const language of ['en', 'ko']) {
      const say = (key) => text(language, key);
      await page.evaluate((lang) => localStorage.setItem('brimvale-language', lang), language);
      await page.reload();
      await page.getByTestId('roasting-page').waitFor();
      await page.getByTestId('gauge-burner').getByRole('textbox').waitFor({ timeout: 20000 });
      const shots = [
        ['gauges', async () => {}],
        ['side-panel-controls', async () => {
          await page.getByTestId('side-panel').getByRole('tab', { name: say('roasting:sidebar.roasterControls') }).click();
        }],
        ['drawer-controls', async () => {
          await page.getByRole('button', { name: say('roasting:live.controlsLegend') }).click();
          await page.getByTestId('roasting-drawer').getByRole('button', { name: say('roasting:sidebar.roasterControls'), exact: true }).click();
        }],
        ['profile-list', async () => {
          await page.keyboard.press('Escape');
          await rail(say('nav:profiles')).click();
        }],
        ...['details', 'setpoints', 'events', 'roasts'].map((tab) => [`editor-${tab}`, async () => {
          if (tab === 'details') await page.getByText('Kenya AA', { exact: true }).first().click();
          await page.getByRole('tab', { name: say(`profile:editor.tabs.${tab}`) }).click();
          if (tab === 'setpoints') await page.locator('section button[aria-expanded]').first().click();
        }]),
        ['trigger-dialog', async () => {
          await page.getByRole('button', { name: `+ ${say('trigger:tab.addTrigger')}` }).click();
        }],
      ];
      for (const [name, open] of shots) {
        await open();
        for (const [label, size] of sizes) {
          await page.setViewportSize(size);
          await sleep(300);
          await saveScreenshot(page, `automation-${name}-${language}-${label}`);
          await assertInsideWindow(page, `${name} ${language} ${label}`);
        }
        await page.setViewportSize(SCREEN);
      }
      await page.getByRole('dialog').getByRole('button', { name: say('common:cancel') }).click();
      await page.getByRole('button', { name: say('profile:editor.back') }).click();
      await rail(say('nav:roasting')).click();
    }
    await page.evaluate(() => localStorage.setItem('brimvale-language', 'en'));
    await page.reload();
    await page.getByTestId('roasting-page').waitFor();
  });

  it('Save As copies the triggers; bulk delete asks first', async () => {
    await rail('Profiles').click();
    await page.getByText('Kenya AA', { exact: true }).first().click();
    await page.getByRole('button', { name: 'Save options' }).click();
    await page.getByRole('menuitem', { name: 'Save As...' }).click();
    await page.getByRole('button', { name: 'Confirm' }).click();
    await page.getByRole('heading', { name: 'Kenya AA_copy' }).waitFor();
    const copies = await query("SELECT t.name FROM profile_triggers t JOIN roast_profiles p ON p.id = t.profile_id WHERE p.name = 'Kenya AA_copy' ORDER BY t.display_order");
    assert.deepEqual(copies.map((row) => row.name), ['Automation #1', 'Burner up']);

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
