// Two devices of one account for the browser tests: each its own brimvale
// executable with its own data folder and its own browser context, both
// signed in to the same hosted service as the same user.
import { enterApp, openApp, startBrimvale } from './brimvale.js';

export const SIMULATOR_PRESET = 'Brimvale Roaster Simulator (Modbus TCP)';
const VIEWPORT = { width: 1024, height: 768 };

// One device: the executable, its page and the steps the tests take on it.
export function device(app, page) {
  const invoke = (cmd, args) => page.evaluate(([c, a]) => window.brimvale.invoke(c, a), [cmd, args]);
  const rail = (name) => page.getByRole('navigation').getByRole('button', { name, exact: true });
  return {
    app,
    page,
    invoke,
    query: (sql, params = []) => invoke('db_query', { request: { sql, params } }),
    execute: (sql, params = []) => invoke('db_execute', { request: { sql, params } }),
    rail,
    record: () => page.getByTestId('record-button'),
    // Settings stored before the page reads them, as a returning operator's would be.
    async applySettings(settings) {
      await page.evaluate((values) => {
        const key = 'brimvale-general-settings';
        const saved = JSON.parse(localStorage.getItem(key) ?? '{"state":{},"version":0}');
        saved.state = { ...saved.state, ...values };
        localStorage.setItem(key, JSON.stringify(saved));
      }, settings);
      await page.reload();
      await page.getByRole('navigation').waitFor();
    },
    async settingsSection(name) {
      await rail('Settings').click();
      await page.locator('aside').getByRole('button', { name, exact: true }).click();
    },
  };
}

// Device A signs up through the screens, device B signs in with the same
// account. `settings` go into both devices' general settings.
export async function startTwoDevices(browser, cloud, { settings = {} } = {}) {
  const [appA, appB] = await Promise.all([startBrimvale(), startBrimvale()]);
  const [a, b] = await Promise.all([
    openApp(browser, appA, { cloud, viewport: VIEWPORT }),
    openApp(browser, appB, { cloud, viewport: VIEWPORT }),
  ]);
  const account = await enterApp(a.page, { name: 'Two Devices' });
  await b.page.getByLabel('Email').fill(account.email);
  await b.page.getByLabel('Password').fill(account.password);
  await b.page.getByRole('button', { name: 'Log in' }).click();
  await b.page.getByRole('navigation').waitFor();
  const devices = { a: device(appA, a.page), b: device(appB, b.page), account };
  await Promise.all([devices.a.applySettings(settings), devices.b.applySettings(settings)]);
  devices.stop = () => Promise.all([appA.stop(), appB.stop()]);
  return devices;
}

// Registers the simulator as the device's active roaster through the
// settings screens and waits for the connection.
export async function connectSimulator(dev, sim, { intervalMs = 250 } = {}) {
  const { page } = dev;
  await dev.settingsSection('Connections');
  await page.getByRole('button', { name: 'Add new' }).click();
  await page.getByRole('button', { name: 'Select a preset...' }).click();
  await page.getByRole('option', { name: SIMULATOR_PRESET }).click();
  await page.getByLabel('Name *').fill('Simulator');
  await page.getByRole('textbox', { name: 'Port', exact: true }).fill(String(sim.port));
  // Fast polling keeps the accelerated roast's steps per sample realistic.
  await page.getByLabel('Sampling interval (ms)', { exact: true }).fill(String(intervalMs));
  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByRole('switch', { name: 'Simulator' }).click();
  await page.locator('[role=status][title="Connected"]').waitFor({ timeout: 20000 });
}

// Standby, the start countdown, recording.
export async function startRecording(dev) {
  const { record } = dev;
  await dev.rail('Roasting').click();
  await record().click();
  await record().filter({ hasText: /Record\(\d+s\)/ }).waitFor();
  await record().click();
  await record().filter({ hasText: 'Stop' }).waitFor({ timeout: 15000 });
}

// Recording; then the beans go in and the detector marks CHARGE.
export async function recordUntilCharged(dev, sim) {
  const { page } = dev;
  await startRecording(dev);
  await sim.charge();
  await page.locator('button[data-event="charge"]').filter({ hasText: '°' }).waitFor({ timeout: 30000 });
}

// Stop, then the save dialog's Save; resolves when the dialog is gone.
export async function stopAndSave(dev, { notes } = {}) {
  const { page, record } = dev;
  await record().click();
  const dialog = page.getByRole('dialog', { name: 'Save Roast Session' });
  await dialog.waitFor();
  if (notes !== undefined) await dialog.getByLabel('Notes').fill(notes);
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'detached', timeout: 20000 });
}

// Polls until the check gives something truthy and returns it.
export async function until(check, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}
