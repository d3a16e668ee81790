// The live roasting screen against the real executable and the roaster
// simulator: a roast recorded from standby through the countdown, its events
// detected, the chart, gauges and drawer, a lost connection and a background
// curve. Screenshots of the screen idle, mid-roast and after DROP at two sizes.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { enterApp, fixture, launchChromium, repoRoot, startBrimvale } from './brimvale.js';
import { routeCloud, startCloud } from './cloud.js';
import { startSimulator } from './simulator.js';

const artifacts = join(repoRoot, 'tests/e2e/artifacts');
const SMALL = { width: 1024, height: 768 };
const LARGE = { width: 1920, height: 1080 };
const POLL_MS = 250;

const PRESET = 'Brimvale Roaster Simulator (Modbus TCP)';
const CONNECTED = /^Connected : Simulator - 127\.0\.0\.1:\d+, \d+ms$/;

const rail = (page, name) => page.getByRole('navigation').getByRole('button', { name, exact: true });

// Registers the simulator as a roaster through the settings screens and
// connects it, then comes back to the roasting view.
async function connectSimulator(page, port) {
  await rail(page, 'Settings').click();
  await page.locator('aside').getByRole('button', { name: 'Connections', exact: true }).click();
  await page.getByRole('button', { name: 'Add new' }).click();
  await page.getByRole('button', { name: 'Select a preset...' }).click();
  await page.getByRole('option', { name: PRESET }).click();
  await page.getByLabel('Name *').fill('Simulator');
  await page.getByRole('textbox', { name: 'Port', exact: true }).fill(String(port));
  // Fast polling keeps the accelerated roast's steps per sample realistic.
  await page.getByLabel('Sampling interval (ms)', { exact: true }).fill(String(POLL_MS));
  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByRole('switch', { name: 'Simulator' }).click();
  await page.locator('[role=status][title="Connected"]').waitFor({ timeout: 20000 });
  await rail(page, 'Roasting').click();
  await page.getByTestId('roasting-page').waitFor();
}

// Turns the chart setting "Split chart" on or off and comes back to the roasting view.
async function setSplitChart(page, on) {
  await rail(page, 'Settings').click();
  await page.locator('aside').getByRole('button', { name: 'Chart', exact: true }).click();
  const toggle = page.getByRole('switch', { name: 'Split chart' });
  if ((await toggle.getAttribute('aria-checked')) !== String(on)) await toggle.click();
  await rail(page, 'Roasting').click();
  await page.getByTestId('roasting-page').waitFor();
}

// Pixels of a chart canvas drawn in one colour (opaque, within a small tolerance).
const colourPixels = (page, selector, [r, g, b]) =>
  page.evaluate(
    ({ selector, r, g, b }) => {
      const canvas = document.querySelector(selector);
      if (!canvas) return -1;
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      let count = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (Math.abs(data[i] - r) < 12 && Math.abs(data[i + 1] - g) < 12 && Math.abs(data[i + 2] - b) < 12 && data[i + 3] > 200) count++;
      }
      return count;
    },
    { selector, r, g, b },
  );
const POWER = [0x40, 0xc9, 0xa2];

// Counted in the large window, where this early in an accelerated roast the
// power steps are long enough to count reliably.
async function powerPixels(page, chart) {
  await page.setViewportSize(LARGE);
  await page.waitForTimeout(400);
  const count = await colourPixels(page, `[data-testid="${chart}"] canvas`, POWER);
  await page.setViewportSize(SMALL);
  await page.waitForTimeout(400);
  return count;
}

const statusLine = (page) => page.getByTestId('connection-status');

async function shoot(page, name) {
  mkdirSync(artifacts, { recursive: true });
  for (const [label, size] of [['1024', SMALL], ['1920', LARGE]]) {
    await page.setViewportSize(size);
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(artifacts, `roasting-${name}-${label}.png`) });
    await assertNoOverflow(page, `${name} at ${label}`);
  }
  await page.setViewportSize(SMALL);
  // The charts redraw at the new size a frame or two later.
  await page.waitForTimeout(400);
}

// Nothing of the screen sticks out of the window or out of its own box.
async function assertNoOverflow(page, what) {
  const problems = await page.evaluate(() => {
    const out = [];
    const root = document.querySelector('[data-testid="roasting-page"]');
    if (!root) return ['no roasting page'];
    const { innerWidth: w, innerHeight: h } = window;
    for (const el of root.querySelectorAll('*')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      if (el.closest('[data-testid="roasting-drawer"]') || el.closest('.u-over') || el.closest('[data-testid="countdown-overlay"]')) continue;
      // A column that scrolls shows the rest of its content on scrolling.
      if (el.parentElement?.closest('.overflow-y-auto')) continue;
      if (r.right > w + 1 || r.bottom > h + 1) out.push(`${el.tagName}.${el.className} ends at ${r.right}x${r.bottom}`);
      const inButton = el.closest('button');
      if (inButton && el.scrollWidth > el.clientWidth + 1) out.push(`"${el.textContent}" cut in its button`);
    }
    return out.slice(0, 5);
  });
  assert.deepEqual(problems, [], what);
}

// The bean card shows a temperature (its label's "(20s)" aside).
const beanReadingShown = (page) =>
  page.waitForFunction(() => /\(°C\)\d/.test(document.querySelector('[data-testid="gauge-bean"]')?.textContent ?? ''), null, { timeout: 10000 });

const eventButton = (page, type) => page.locator(`[data-event="${type}"]`);

describe('live roasting screen', () => {
  let cloud;
  let app;
  let sim;
  let browser;
  let page;

  before(async () => {
    [cloud, app, sim, browser] = await Promise.all([startCloud(), startBrimvale(), startSimulator({ timeScale: 12 }), launchChromium()]);
    const context = await browser.newContext({ viewport: SMALL, locale: 'en-US' });
    await routeCloud(context, cloud);
    page = await context.newPage();
    page.on('pageerror', (error) => console.error('[page]', error));
    await page.goto(app.url);
    await page.waitForFunction(() => window.brimvale !== undefined);
    await enterApp(page);
    await page.getByTestId('roasting-page').waitFor();
  });
  after(async () => {
    await page?.evaluate(() => window.brimvale.invoke('serial_disconnect')).catch(() => {});
    await browser?.close();
    await Promise.all([app?.stop(), sim?.stop(), cloud?.stop()]);
  });

  it('shows the idle screen without overlaps at both sizes', async () => {
    await assert.doesNotReject(page.getByRole('button', { name: 'Controls & Legend' }).waitFor());
    await shoot(page, 'idle');
  });

  it('connects and names the roaster, its address and poll interval in the status line', async () => {
    assert.equal(await statusLine(page).textContent(), 'No roaster selected');
    await connectSimulator(page, sim.port);
    assert.match(await statusLine(page).textContent(), CONNECTED);
  });

  it('records from standby through a 5 s countdown to Stop', async () => {
    await beanReadingShown(page);
    const record = page.getByTestId('record-button');
    await record.click();
    await assert.doesNotReject(page.getByRole('button', { name: 'Record(5s)' }).waitFor());
    await record.click();
    await page.getByTestId('countdown-overlay').waitFor();
    await assert.doesNotReject(page.getByRole('button', { name: /Record\([1-4]s\)/ }).waitFor({ timeout: 3000 }));
    await page.getByRole('button', { name: 'Stop' }).waitFor({ timeout: 10000 });
    assert.equal(await page.getByTestId('countdown-overlay').count(), 0);
  });

  it('detects CHARGE, TP, DRY, FC and DROP from the roast, each marked "A"', async () => {
    sim.charge();
    await eventButton(page, 'tp').getByText('A', { exact: true }).waitFor({ timeout: 60000 });
    await eventButton(page, 'dry_end').getByText('A', { exact: true }).waitFor({ timeout: 60000 });
    await shoot(page, 'mid-roast');
    const powerOnMain = await powerPixels(page, 'roast-chart');
    assert.ok(powerOnMain > 20, `power on the main chart: ${powerOnMain} pixels`);
    assert.equal(await page.getByTestId('control-chart').count(), 0);
    // Split layout: the control series move to the control chart below.
    await setSplitChart(page, true);
    await page.locator('[data-testid="control-chart"] canvas').waitFor();
    await page.waitForTimeout(500);
    await shoot(page, 'mid-roast-split');
    const powerOnControl = await powerPixels(page, 'control-chart');
    assert.ok(powerOnControl > 20, `power on the control chart: ${powerOnControl} pixels`);
    // A few antialiased pixels of neighbouring colours may come close to it.
    const powerLeft = await powerPixels(page, 'roast-chart');
    assert.ok(powerLeft < powerOnMain / 5, `power left on the main chart: ${powerLeft} pixels`);
    for (const type of ['fc_start', 'drop']) await eventButton(page, type).getByText('A', { exact: true }).waitFor({ timeout: 90000 });
    for (const type of ['charge', 'tp', 'dry_end', 'fc_start', 'drop']) {
      assert.match(await eventButton(page, type).textContent(), /\d+:\d\d/, type);
    }
    await shoot(page, 'after-drop');
  });

  it('draws the bean, air and rate-of-rise colours on the chart canvas', async () => {
    // Counted in the large window: in the small one the short accelerated
    // roast fills a few pixel columns, where one curve can cover another.
    await page.setViewportSize(LARGE);
    await page.waitForTimeout(400);
    const found = await page.evaluate(() => {
      const canvas = document.querySelector('[data-testid="roast-chart"] canvas');
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      const want = { beans: [0xe8, 0x52, 0x4a], air: [0x7e, 0xc8, 0xe3], ror: [0xe8, 0xc8, 0x40] };
      const counts = { beans: 0, air: 0, ror: 0 };
      for (let i = 0; i < data.length; i += 4) {
        for (const [name, [r, g, b]] of Object.entries(want)) {
          if (Math.abs(data[i] - r) < 12 && Math.abs(data[i + 1] - g) < 12 && Math.abs(data[i + 2] - b) < 12 && data[i + 3] > 200) counts[name]++;
        }
      }
      return counts;
    });
    await page.setViewportSize(SMALL);
    await page.waitForTimeout(400);
    for (const [name, count] of Object.entries(found)) assert.ok(count > 30, `${name} pixels: ${count}`);
  });

  it('gauges follow the roaster', async () => {
    const read = () => page.getByTestId('gauge-bean').textContent();
    const first = await read();
    await page.waitForFunction((before) => document.querySelector('[data-testid="gauge-bean"]')?.textContent !== before, first, { timeout: 10000 });
  });

  it('opens the drawer from the chart and closes it with Escape', async () => {
    await page.getByRole('button', { name: 'Controls & Legend' }).click();
    const drawer = page.getByRole('dialog', { name: 'Controls & Legend' });
    await drawer.waitFor();
    await drawer.getByRole('button', { name: 'Legend' }).click();
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.querySelector('[data-testid="roasting-drawer"]')?.getAttribute('aria-hidden') === 'true');
  });

  // The simulator comes back on its port quickly: the live reader may recover
  // on its own before a new connect, and the status line must say so in full.
  it('shows the loss when the roaster stops mid-roast, records no false DROP, and resumes when it returns', async () => {
    await page.getByRole('button', { name: 'Stop' }).click();
    // The stopped roast is offered for saving; this test does not keep it.
    await page.getByRole('dialog', { name: 'Save Roast Session' }).getByRole('button', { name: 'Discard' }).click();
    const port = sim.port;
    await sim.stop();
    sim = await startSimulator({ timeScale: 12, port });
    await statusLine(page).filter({ hasText: CONNECTED }).waitFor({ timeout: 30000 });
    const record = page.getByTestId('record-button');
    await record.click(); // standby, which clears the finished roast
    await record.click(); // countdown
    await page.getByRole('button', { name: 'Stop' }).waitFor({ timeout: 10000 });
    sim.charge();
    await eventButton(page, 'fc_start').getByText('A', { exact: true }).waitFor({ timeout: 90000 });
    await sim.stop();
    await statusLine(page).filter({ hasText: /^Connection lost : Simulator/ }).waitFor({ timeout: 20000 });
    await page.getByRole('alert').filter({ hasText: 'Connection lost' }).waitFor();
    // The gauges show that nothing is read, not the last reading.
    assert.match(await page.getByTestId('gauge-bean').textContent(), /\(°C\)-$/);
    assert.doesNotMatch(await eventButton(page, 'drop').textContent(), /\d:\d\d/);
    await page.screenshot({ path: join(artifacts, 'roasting-connection-lost-1024.png') });
    sim = await startSimulator({ timeScale: 12, port });
    await statusLine(page).filter({ hasText: CONNECTED }).waitFor({ timeout: 30000 });
    await beanReadingShown(page);
    // The recording goes on: the bean card's rate of rise, computed from the
    // recorded points, moves with the new ones.
    const card = await page.getByTestId('gauge-bean').textContent();
    await page.waitForFunction((before) => document.querySelector('[data-testid="gauge-bean"]')?.textContent !== before, card, { timeout: 10000 });
  });

  it('loads a background curve with Ctrl+B and says so', async () => {
    page.once('dialog', (dialog) => dialog.accept(fixture('short_roast.alog')));
    await page.keyboard.press('Control+b');
    await assert.doesNotReject(page.getByText(/^Background: .+ \(\d+ pts\)$/).waitFor({ timeout: 10000 }));
  });
});
