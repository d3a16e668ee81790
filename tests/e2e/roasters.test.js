// From an empty database to a connected roaster through the screens alone:
// the real executable, the hosted service with the shipped presets, the
// roaster simulator and Chromium.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchChromium, repoRoot, startBrimvale } from './brimvale.js';
import { routeCloud, signedUpClient, startCloud } from './cloud.js';
import { startSimulator } from './simulator.js';

const artifacts = join(repoRoot, 'tests/e2e/artifacts/settings');
const PRESET = 'Brimvale Roaster Simulator (Modbus TCP)';

describe('roasters, connection and settings screens', () => {
  let cloud;
  let app;
  let sim;
  let browser;
  let page;
  const consoleErrors = [];

  before(async () => {
    mkdirSync(artifacts, { recursive: true });
    [cloud, app, sim] = await Promise.all([startCloud(), startBrimvale(), startSimulator({ timeScale: 6 })]);
    browser = await launchChromium();
    const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    await routeCloud(context, cloud);
    page = await context.newPage();
    page.on('console', (message) => {
      if (message.type() === 'error') consoleErrors.push(message.text());
    });
    page.on('pageerror', (error) => consoleErrors.push(error.message));
    const { email, password } = await signedUpClient(cloud, { name: 'Operator' });
    await page.goto(app.url);
    await page.getByLabel('Email').fill(email);
    await page.getByLabel('Password').fill(password);
    await page.getByRole('button', { name: 'Log in' }).click();
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
  });
  after(async () => {
    await browser?.close();
    await Promise.all([app?.stop(), sim?.stop(), cloud?.stop()]);
  });

  const section = (name) => page.locator('aside').getByRole('button', { name, exact: true }).click();
  const dot = () => page.getByRole('status', { name: /^(Connected|Disconnected)$/ });

  it('registers a roaster from the simulator preset, activates it and connects', async () => {
    await section('Connections');
    await page.getByText('No active roaster connected').waitFor();
    await page.getByRole('button', { name: 'Add new' }).click();
    await page.getByRole('button', { name: 'Select a preset...' }).click();
    await page.getByRole('option', { name: PRESET }).click();
    await page.getByLabel('Name *').fill('Simulator');
    // The preset brings the host; the port is the simulator's own.
    assert.equal(await page.getByRole('textbox', { name: 'Host' }).inputValue(), '127.0.0.1');
    await page.getByRole('textbox', { name: 'Port', exact: true }).fill(String(sim.port));
    await page.screenshot({ path: join(artifacts, 'roaster-form.png') });

    await page.getByRole('button', { name: 'Test Connection' }).click();
    await page.getByRole('status').filter({ hasText: /^Ready/ }).waitFor({ timeout: 10000 });

    await page.getByRole('button', { name: 'Save' }).click();
    await page.getByRole('switch', { name: 'Simulator' }).click();
    await page.waitForFunction(() => document.querySelector('[role=status][title="Connected"]') !== null, null, { timeout: 15000 });
    await page.getByTestId('roaster-connection-status').filter({ hasText: 'Connected' }).waitFor();
    // The new roaster goes to the service with the manual synchronisation.
    await page.getByRole('button', { name: 'Sync', exact: true }).click();
    await page.getByRole('status').filter({ hasText: 'Sync complete' }).waitFor({ timeout: 10000 });
    await page.screenshot({ path: join(artifacts, 'connections.png') });
  });

  it('names the connected roaster in the roasting screen\'s status line', async () => {
    await page.getByRole('button', { name: 'Roasting', exact: true }).first().click();
    const line = page.getByTestId('connection-status');
    await line.filter({ hasText: `Connected : Simulator - 127.0.0.1:${sim.port}` }).waitFor({ timeout: 10000 });
  });

  it('shows the loss when the simulator stops and reconnects by itself when it is back', async () => {
    const port = sim.port;
    const line = page.getByTestId('connection-status');
    await sim.stop();
    await dot().and(page.locator('[title="Disconnected"]')).waitFor({ timeout: 20000 });
    await line.filter({ hasText: 'Connection lost : Simulator' }).waitFor();
    sim = await startSimulator({ timeScale: 6, port });
    await dot().and(page.locator('[title="Connected"]')).waitFor({ timeout: 20000 });
    await line.filter({ hasText: 'Connected : Simulator' }).waitFor();
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
  });

  it('lists a register the test changes in the developer scanner', async () => {
    await section('Developer');
    await page.getByRole('textbox', { name: 'End Address' }).fill('9');
    await page.getByRole('textbox', { name: 'End Address' }).press('Enter');
    await page.getByRole('button', { name: 'Start Scan' }).click();
    await page.getByRole('button', { name: 'Stop Scan' }).waitFor();
    // Holding register 1 is the simulator's airflow setting.
    await page.waitForTimeout(1000);
    await page.evaluate(() => window.brimvale.invoke('serial_write_register', { request: { address: 1, value: 77 } }));
    const row = page.getByRole('row').filter({ hasText: '77' });
    await row.waitFor({ timeout: 10000 });
    assert.match(await row.textContent(), /^1/);
    await page.screenshot({ path: join(artifacts, 'developer.png') });
    await page.getByRole('button', { name: 'Stop Scan' }).click();
    await page.getByRole('button', { name: 'Start Scan' }).waitFor();
  });

  it('renders every section without console errors', async () => {
    for (const name of ['General', 'Roasting', 'Automation', 'Chart', 'Connections', 'Advanced', 'Export', 'Account', 'Developer']) {
      await section(name);
      await page.waitForTimeout(200);
      await page.screenshot({ path: join(artifacts, `${name.toLowerCase()}.png`) });
    }
    assert.deepEqual(consoleErrors, []);
  });

  it('shows Korean labels after the language switch', async () => {
    await section('General');
    await page.getByRole('button', { name: '한국어' }).click();
    await page.locator('aside').getByRole('button', { name: '연결', exact: true }).click();
    await page.getByRole('heading', { name: '연결' }).waitFor();
    await page.getByRole('button', { name: '설정', exact: true }).waitFor();
    await page.screenshot({ path: join(artifacts, 'connections-ko.png') });
  });
});
