// The live roast chart over a roast longer than its time axis: the real
// executable, the hosted service, the roaster simulator at 50 ms and
// Chromium. The axis is set to end at 0:30 so that first crack and most of
// the roast lie past it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { enterApp, launchChromium, openApp, repoRoot, saveScreenshot, startBrimvale } from './brimvale.js';
import { startCloud } from './cloud.js';
import { connectSimulator, device, recordUntilCharged } from './devices.js';
import { startSimulator } from './simulator.js';

const BEANS = [0xe8, 0x52, 0x4a];
const FIRST_CRACK = [0xf9, 0x73, 0x16];

const locales = join(repoRoot, 'frontend/src/i18n/locales');
const text = (language, key) => {
  const [namespace, path] = key.split(':');
  const table = JSON.parse(readFileSync(join(locales, language, `${namespace}.json`), 'utf8'));
  return path.split('.').reduce((node, part) => node[part], table);
};

// Where a colour is drawn inside the roast chart's plot: how many opaque
// pixels, and the rightmost one as a share of the plot's width.
const inPlot = (page, [r, g, b]) =>
  page.evaluate(
    ({ r, g, b }) => {
      const chart = document.querySelector('[data-testid="roast-chart"]');
      const canvas = chart.querySelector('canvas');
      const plot = chart.querySelector('.u-over').getBoundingClientRect();
      const box = canvas.getBoundingClientRect();
      const scale = canvas.width / box.width;
      const left = Math.round((plot.left - box.left) * scale);
      const top = Math.round((plot.top - box.top) * scale);
      const width = Math.round(plot.width * scale);
      const height = Math.round(plot.height * scale);
      const { data } = canvas.getContext('2d').getImageData(left, top, width, height);
      let count = 0;
      let rightmost = -1;
      for (let i = 0; i < data.length; i += 4) {
        if (Math.abs(data[i] - r) < 12 && Math.abs(data[i + 1] - g) < 12 && Math.abs(data[i + 2] - b) < 12 && data[i + 3] > 200) {
          count++;
          rightmost = Math.max(rightmost, (i / 4) % width);
        }
      }
      return { count, share: rightmost / width };
    },
    { r, g, b },
  );

describe('the live roast chart past the end of its time axis', () => {
  let cloud;
  let app;
  let sim;
  let browser;
  let dev;

  before(async () => {
    [cloud, app, sim, browser] = await Promise.all([startCloud(), startBrimvale(), startSimulator({ timeScale: 12 }), launchChromium()]);
    const { page } = await openApp(browser, app, { cloud, viewport: { width: 1024, height: 768 } });
    page.on('pageerror', (error) => console.error('[page]', error));
    await enterApp(page);
    dev = device(app, page);
    // 0:00 to 0:30 (maximum 0:00 plus one 30-second step).
    await page.evaluate(() =>
      localStorage.setItem('brimvale-chart-settings', JSON.stringify({ state: { timeAxis: { min: '00:00', max: '00:00', step: '00:30' } }, version: 0 })),
    );
    await dev.applySettings({ startDelaySeconds: 2 });
    await connectSimulator(dev, sim, { intervalMs: 50 });
  });
  after(async () => {
    await browser?.close();
    await Promise.all([app?.stop(), sim?.stop(), cloud?.stop()]);
  });

  it('grows the axis by whole minutes: the curves go on and first crack past 0:30 is drawn', async () => {
    const { page } = dev;
    await recordUntilCharged(dev, sim);
    await page.locator('[data-event="fc_start"]').getByText('A', { exact: true }).waitFor({ timeout: 120000 });
    // Let a frame or two draw the event.
    await page.waitForTimeout(500);
    const clock = await page.getByTestId('roast-timer').textContent();
    const beans = await inPlot(page, BEANS);
    const crack = await inPlot(page, FIRST_CRACK);
    // Past 0:30 the axis ends at 1:30 (2:30 past 1:30): the bean curve stops
    // short of the plot's right edge instead of running off it.
    assert.ok(beans.count > 100, `bean curve pixels: ${beans.count}`);
    assert.ok(beans.share > 0.3 && beans.share < 0.9, `bean curve ends at ${beans.share.toFixed(2)} of the plot at ${clock}`);
    assert.ok(crack.count > 20, `first crack marker pixels: ${crack.count}`);
  });

  it('screenshots of the dense chart in English and Korean at 1024 x 768', async () => {
    const { page } = dev;
    await saveScreenshot(page, 'roast-chart-long-en');
    for (const [language, next] of [
      ['en', '한국어'],
      ['ko', 'English'],
    ]) {
      await page.getByRole('navigation').getByRole('button', { name: text(language, 'nav:settings'), exact: true }).click();
      await page.locator('aside').getByRole('button', { name: text(language, 'settings:nav.general'), exact: true }).click();
      await page.getByRole('button', { name: next }).click();
      const back = language === 'en' ? 'ko' : 'en';
      await page.getByRole('navigation').getByRole('button', { name: text(back, 'nav:roasting'), exact: true }).click();
      await page.getByTestId('roast-chart').locator('canvas').waitFor();
      await page.waitForTimeout(500);
      if (back === 'ko') await saveScreenshot(page, 'roast-chart-long-ko');
    }
  });
});
