// A page cut off from Brimvale: browser mode serves one page at a time, so a
// second page on the same address ends the first one's channel for good, and
// a restart ends it too. The real executable, the hosted service, the roaster
// simulator and Chromium.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { enterApp, launchChromium, openApp, repoRoot, saveScreenshot, startBrimvale } from './brimvale.js';
import { startCloud } from './cloud.js';
import { connectSimulator, device, startRecording } from './devices.js';
import { startSimulator } from './simulator.js';

const VIEWPORT = { width: 1024, height: 768 };
const ALERT_WITHIN_MS = 5000;

const table = (language, namespace) =>
  JSON.parse(readFileSync(join(repoRoot, 'frontend/src/i18n/locales', language, `${namespace}.json`), 'utf8'));
const texts = (language) => Object.fromEntries(['common', 'batch', 'roasting', 'nav'].map((namespace) => [namespace, table(language, namespace)]));
const fill = (text, values) => text.replace(/\{\{(\w+)\}\}/g, (_, key) => values[key]);
const alertText = (t, cause) => fill(t.common.pageCutOff.alert, { cause: t.common.pageCutOff.cause[cause], next: t.common.pageCutOff.next[cause] });

describe('a page cut off from Brimvale', () => {
  let cloud;
  let app;
  let sim;
  let browser;
  let simulatorAdded = false;

  before(async () => {
    [cloud, app, sim] = await Promise.all([startCloud(), startBrimvale(), startSimulator({ timeScale: 8 })]);
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    await Promise.all([app?.stop(), sim?.stop(), cloud?.stop()]);
  });

  for (const { language, label } of [
    { language: 'en', label: 'English' },
    { language: 'ko', label: '한국어' },
  ]) {
    it(`a page that recorded says another page took over, and its Save says why it cannot save (${language})`, async () => {
      const t = texts(language);
      const { context, page } = await openApp(browser, app, { cloud, viewport: VIEWPORT });
      await enterApp(page);
      const dev = device(app, page);
      await dev.applySettings({ startDelaySeconds: 2 });
      if (!simulatorAdded) {
        await connectSimulator(dev, sim);
        simulatorAdded = true;
      } else {
        await page.locator('[role=status][title="Connected"]').waitFor({ timeout: 20000 });
      }
      await startRecording(dev);
      const timer = page.getByTestId('roast-timer');
      await timer.filter({ hasText: /^00:0[2-9]$/ }).waitFor({ timeout: 15000 });
      if (language !== 'en') {
        await dev.settingsSection('General');
        await page.getByRole('button', { name: label }).click();
        await dev.rail(t.nav.roasting).click();
      }

      // Another page opens on the same address and takes over.
      await openApp(browser, app, { cloud, viewport: VIEWPORT });
      const alert = page.getByRole('alert').filter({ hasText: alertText(t, 'replaced') });
      await alert.waitFor({ timeout: ALERT_WITHIN_MS });

      // Nothing live is shown any more: no "Connected", no Stop, no running clock.
      assert.doesNotMatch(await page.getByTestId('connection-status').textContent(), new RegExp(`^${t.common.connection.connected}`));
      assert.equal(await page.locator(`[role=status][title="${t.common.connection.connected}"]`).count(), 0);
      assert.notEqual((await dev.record().textContent()).trim(), t.roasting.record.stop);
      const clock = await timer.textContent();
      await page.waitForTimeout(2500);
      assert.equal(await timer.textContent(), clock, 'the roast clock stands still');
      await saveScreenshot(page, `page-cutoff-alert-${language}`);

      await page.getByTestId('side-panel').getByRole('button', { name: t.roasting.sidebar.save, exact: true }).click();
      const dialog = page.getByRole('dialog', { name: t.batch.saveSession });
      const error = dialog.getByRole('alert');
      await error.waitFor({ timeout: ALERT_WITHIN_MS });
      const said = (await error.textContent()).trim();
      assert.equal(said, fill(t.batch.saveCutOff, { cause: t.common.pageCutOff.cause.replaced }));
      // Not the text of a failure worth trying again ("… It is kept here; try Save again.").
      assert.ok(!said.includes(t.batch.saveFailed.split('{{error}}')[1]), `asks to try again: ${said}`);
      await saveScreenshot(page, `page-cutoff-save-${language}`);

      // The page that took over stays live until the next case's page takes over from it.
      await context.close();
    });
  }

  it('a page says so when Brimvale restarts', async () => {
    const t = texts('en');
    const { page } = await openApp(browser, app, { cloud, viewport: VIEWPORT });
    await enterApp(page);
    await page.evaluate(() => window.brimvale.invoke('plugin:process|restart', {}));
    await page.getByRole('alert').filter({ hasText: alertText(t, 'ended') }).waitFor({ timeout: ALERT_WITHIN_MS });
  });
});
