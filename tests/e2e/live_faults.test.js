// The live path when the roaster misbehaves, against the real executable, the
// hosted service, the roaster simulator and Chromium: a link that drops right
// after first crack, an environment probe that reads NaN, and a control map
// whose slider writes through an offset and a scale.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { enterApp, launchChromium, openApp, saveScreenshot, startBrimvale } from './brimvale.js';
import { startCloud } from './cloud.js';
import { connectSimulator, device, recordUntilCharged, startRecording, stopAndSave, until } from './devices.js';
import { SIMULATOR_REGISTER_MAP, startSimulator } from './simulator.js';

const VIEWPORT = { width: 1024, height: 768 };
const REGISTER = 6;

// An event button that carries its time and temperature once the event exists.
const eventButton = (page, type) => page.locator(`button[data-event="${type}"]`).filter({ hasText: '°' });

// The distinct texts the connection line showed, collected in the page.
async function watchConnectionLine(page) {
  await page.evaluate(() => {
    window.__connectionTexts = [];
    setInterval(() => {
      const text = document.querySelector('[data-testid="connection-status"]')?.textContent ?? '';
      const seen = window.__connectionTexts;
      if (seen[seen.length - 1] !== text) seen.push(text);
    }, 50);
  });
}

async function latestSession(dev) {
  const [row] = await dev.query('SELECT id, data_points_json, events_json FROM roast_sessions ORDER BY created_at DESC LIMIT 1');
  return { id: row.id, points: JSON.parse(row.data_points_json), events: JSON.parse(row.events_json) };
}

describe('live path under roaster faults', () => {
  let cloud;
  let app;
  let sim;
  let browser;
  let page;
  let dev;
  let exportDir;

  before(async () => {
    exportDir = mkdtempSync(join(tmpdir(), 'brimvale-live-faults-'));
    [cloud, app, sim] = await Promise.all([startCloud(), startBrimvale(), startSimulator({ timeScale: 8 })]);
    browser = await launchChromium();
    ({ page } = await openApp(browser, app, { cloud, viewport: VIEWPORT }));
    await enterApp(page);
    dev = device(app, page);
    await dev.applySettings({ autoExportAlog: true, exportDir, startDelaySeconds: 2 });
    await connectSimulator(dev, sim);
  });
  after(async () => {
    await browser?.close();
    await Promise.all([app?.stop(), sim?.stop(), cloud?.stop()]);
    if (exportDir) rmSync(exportDir, { recursive: true, force: true });
  });

  it('a link dropped right after first crack, back with two 0/0 readings, fires no DROP and stores no 0', async () => {
    await recordUntilCharged(dev, sim);
    await eventButton(page, 'fc_start').waitFor({ timeout: 150000 });
    await watchConnectionLine(page);
    // The controller comes back with its probes not yet up: two readings of 0/0.
    sim.zeroReads(2);
    sim.unplug(1.5);
    await until(async () => (await page.evaluate(() => window.__connectionTexts)).length >= 3, 'the connection to drop and come back', 20000);
    await page.getByTestId('connection-status').filter({ hasText: 'Connected' }).waitFor({ timeout: 20000 });
    // The simulator drops the beans by itself at 213 °C.
    await eventButton(page, 'drop').waitFor({ timeout: 90000 });
    await saveScreenshot(page, 'live-faults-after-link-drop');
    await stopAndSave(dev);

    const { points, events } = await latestSession(dev);
    const fc = events.find((e) => e.type === 'fc_start');
    const drop = events.find((e) => e.type === 'drop');
    assert.ok(drop.bt >= 205, `DROP at ${drop.bt} °C, first crack at ${fc.bt} °C`);
    // At 8× the beans reach 213 °C some 15 s after first crack; a false DROP sits at the loss.
    assert.ok(drop.time - fc.time > 8, `DROP ${drop.time - fc.time} s after first crack`);
    const zeros = points.filter(([, bt, et]) => bt === 0 || et === 0);
    assert.deepEqual(zeros, [], 'no temperature of 0 recorded');
    assert.ok(points.some(([, bt]) => bt === null), 'the 0/0 readings reached the recording, as missing');
    for (let i = 1; i < points.length; i++) assert.ok(points[i][0] > points[i - 1][0], `time runs forward at ${i}`);
  });

  it('an environment probe reading NaN leaves detection working; the export keeps every point with ET -1', async () => {
    sim.etNan(true);
    try {
      await new Promise((done) => setTimeout(done, 1500));
      await recordUntilCharged(dev, sim);
      await eventButton(page, 'drop').waitFor({ timeout: 150000 });
      for (const type of ['charge', 'tp', 'dry_end', 'fc_start', 'drop']) assert.ok(await eventButton(page, type).isVisible(), `${type} detected`);
      await saveScreenshot(page, 'live-faults-et-nan');
      await stopAndSave(dev);
    } finally {
      sim.etNan(false);
    }

    const { id, points, events } = await latestSession(dev);
    assert.ok(points.length > 100, `points stored: ${points.length}`);
    assert.ok(points.every(([, bt, et]) => bt > 0 && et === null), 'BT recorded, ET missing');
    // The detected events keep ET missing too, instead of storing 0.
    assert.deepEqual(events.filter((e) => 'et' in e || !(e.bt > 0)), [], 'events with an ET, or without a BT');
    const file = readdirSync(exportDir).find((name) => name.endsWith(`_${id.replace(/[^A-Za-z0-9_-]/g, '').slice(0, 8)}.alog`));
    assert.ok(file, `export of ${id} in ${readdirSync(exportDir)}`);
    const text = readFileSync(join(exportDir, file), 'utf8');
    const temp1 = /'temp1': \[([^\]]*)\]/.exec(text)[1].split(',').map(Number);
    assert.equal(temp1.length, points.length);
    assert.ok(temp1.every((et) => et === -1), 'ET written as -1');
    const imported = await dev.invoke('import_artisan', { request: { path: join(exportDir, file) } });
    assert.equal(imported.point_count, points.length);
  });
});

describe('one write, one control event', () => {
  let cloud;
  let app;
  let sim;
  let browser;
  let dev;

  before(async () => {
    [cloud, app, sim] = await Promise.all([startCloud(), startBrimvale(), startSimulator()]);
    browser = await launchChromium();
    const { page } = await openApp(browser, app, { cloud, viewport: VIEWPORT });
    await enterApp(page);
    dev = device(app, page);
    await dev.applySettings({ startDelaySeconds: 1 });
    await connectSimulator(dev, sim);
  });
  after(async () => {
    await browser?.close();
    await Promise.all([app?.stop(), sim?.stop(), cloud?.stop()]);
  });

  it('a drum step while recording, reported back by the controller, is recorded once', async () => {
    const { page } = dev;
    await startRecording(dev);
    // The preset's slider "drum" is also the key under which the controller reports the drum.
    const field = page.getByTestId('control-sliders').getByLabel('Drum Speed', { exact: true });
    await until(async () => /^\d+$/.test(await field.inputValue()), 'the drum value from the live data');
    const before = Number(await field.inputValue());
    await field.locator('..').getByRole('button', { name: '+5', exact: true }).click();
    await until(async () => Number(await field.inputValue()) === before + 5, 'the controller to report the new drum value', 10000);
    await new Promise((done) => setTimeout(done, 1500));
    await stopAndSave(dev);

    const [row] = await dev.query('SELECT control_events_json FROM roast_sessions ORDER BY created_at DESC LIMIT 1');
    const drum = JSON.parse(row.control_events_json).filter(([, type]) => type === 1);
    assert.deepEqual(drum.map(([, , value]) => value), [before + 5]);
  });
});

describe('controller writes through a write offset', () => {
  let cloud;
  let app;
  let sim;
  let browser;
  let page;

  // The simulator's free holding register 10 stands for a controller that
  // takes the burner in tenths, shifted by 5.
  const controlCommandMap = {
    protocol: 'modbus',
    commands: [{ id: 'burner', labelKey: 'custom:Burner', category: 'slider', address: 10, min: 0, max: 100, step: 1, scale: 10, writeOffset: 5, unit: '%' }],
  };
  const writes = () => sim.writes().filter((write) => write.function === REGISTER && write.address === 10).map((write) => write.value);

  before(async () => {
    [cloud, app, sim] = await Promise.all([startCloud(), startBrimvale(), startSimulator()]);
    browser = await launchChromium();
    ({ page } = await openApp(browser, app, { cloud, viewport: VIEWPORT }));
    await enterApp(page);
    const dev = device(app, page);
    await dev.execute(
      `INSERT INTO roasters (id, name, manufacturer, model, capacity, heat_source, connection_type, ip_address, default_port, sampling_interval,
        protocol, register_map, control_command_map, is_active) VALUES ('sim-offset', 'Offset', 'Brimvale', 'Sim', 1, 'electric', 'ethernet', '127.0.0.1', ?1, 250, 'modbus', ?2, ?3, 1)`,
      [sim.port, JSON.stringify(SIMULATOR_REGISTER_MAP), JSON.stringify(controlCommandMap)],
    );
    await page.reload();
    await page.getByTestId('connection-status').filter({ hasText: 'Connected' }).waitFor({ timeout: 20000 });
  });
  after(async () => {
    await browser?.close();
    await Promise.all([app?.stop(), sim?.stop(), cloud?.stop()]);
  });

  it('writes (value + offset) × scale with the value clamped to its own range; an arrow key writes its step once', async () => {
    const field = page.getByTestId('control-sliders').getByLabel('Burner', { exact: true });
    await until(async () => /^\d+$/.test(await field.inputValue()), 'the burner value from the live data');

    await field.fill('98');
    await field.press('Enter');
    await until(() => writes().length === 1, 'the typed write');
    assert.deepEqual(writes(), [1030]);

    await field.fill('120');
    await field.press('Enter');
    await until(() => writes().length === 2, 'the clamped write');
    assert.deepEqual(writes(), [1030, 1050]);

    await field.fill('60');
    await field.press('ArrowUp');
    await until(() => writes().length === 3, 'the stepped write');
    await field.press('Tab');
    await new Promise((done) => setTimeout(done, 2000));
    assert.deepEqual(writes(), [1030, 1050, 660], 'one write of the stepped value, nothing of the typed text');
  });
});
