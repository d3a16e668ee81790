// The batch screens as an operator sees them, in English and Korean, on a
// small and a large window: the list, a stored roast's detail, its replay on
// the live screen and the save dialog of that replay. Screenshots go to
// tests/e2e/artifacts/; nothing may stick out of the window or be cut short.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { enterApp, launchChromium, openApp, repoRoot, saveScreenshot, startBrimvale } from './brimvale.js';
import { startCloud } from './cloud.js';

const SIZES = [
  ['1024', { width: 1024, height: 768 }],
  ['1440', { width: 1440, height: 900 }],
];
const table = (language, namespace) => JSON.parse(readFileSync(join(repoRoot, 'frontend/src/i18n/locales', language, `${namespace}.json`), 'utf8'));

// A ten-minute roast, one point a second, with its events, phases and control changes.
function storedRoast() {
  const points = [];
  for (let t = 0; t <= 600; t++) {
    const bt = t < 20 ? 200 : t < 80 ? 200 - (t - 20) * 1.8 : 92 + (t - 80) * 0.23;
    points.push([t, Number(bt.toFixed(1)), Number((225 + Math.sin(t / 60) * 4).toFixed(1)), t < 90 ? null : 9.5, 70, 40, 60, 110]);
  }
  const at = (type, time) => ({ type, time, bt: points[time][1], et: points[time][2], auto: type !== 'charge' });
  const events = [at('charge', 20), at('tp', 80), at('dry_end', 300), at('fc_start', 480), at('drop', 580)];
  const phase = (name, start, end) => ({ phase: name, startTime: start, endTime: end, duration: end - start, percentage: ((end - start) / 560) * 100 });
  const phases = [phase('drying', 20, 300), phase('maillard', 300, 480), phase('development', 480, 580)];
  const controls = [[30, 3, 70], [200, 1, 60], [400, 2, 45], [500, 0, 120]];
  return { points, events, phases, controls };
}

// Elements of `root` past the window's edge (or sideways past the box they
// scroll in), and texts cut short in their own box.
async function layoutProblems(page, root) {
  return page.evaluate((selector) => {
    const out = [];
    const { innerWidth: w, innerHeight: h } = window;
    for (const el of document.querySelectorAll(`${selector} *`)) {
      const r = el.getBoundingClientRect();
      // The live screen's drawer waits off-screen until it is opened.
      if (r.width === 0 || r.height === 0 || el.closest('.u-over, canvas, [data-testid="roasting-drawer"]')) continue;
      const scroller = el.parentElement?.closest('.overflow-y-auto, .overflow-auto');
      const right = scroller ? scroller.getBoundingClientRect().right : w;
      const what = `${el.tagName} "${el.textContent?.slice(0, 30)}"`;
      if (r.right > right + 1 || (!scroller && r.bottom > h + 1)) out.push(`${what} ends at ${Math.round(r.right)}x${Math.round(r.bottom)}`);
      const ownText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '');
      if (ownText && el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== 'visible') out.push(`${what} cut`);
    }
    return out.slice(0, 8);
  }, root);
}

describe('batch screens', () => {
  let cloud;
  let app;
  let browser;
  let page;

  before(async () => {
    [cloud, app, browser] = await Promise.all([startCloud(), startBrimvale(), launchChromium()]);
    ({ page } = await openApp(browser, app, { cloud, viewport: SIZES[0][1] }));
    await enterApp(page, { name: 'Jiyeon Park' });
    await page.evaluate(() => {
      const key = 'brimvale-general-settings';
      const saved = JSON.parse(localStorage.getItem(key) ?? '{"state":{},"version":0}');
      saved.state = { ...saved.state, replayEnabled: true };
      localStorage.setItem(key, JSON.stringify(saved));
    });
    const roast = storedRoast();
    await page.evaluate(
      ([points, controls, events, phases]) =>
        window.brimvale.invoke('db_execute', {
          request: {
            sql: `INSERT INTO roast_sessions (id, bean_id, roaster_id, start_time, end_time, charge_temp, charge_weight, drop_weight, weight_loss, weight_loss_amount,
                    roasting_time, development_time, development_ratio, dry_end_time, dry_end_temp, first_crack_time, first_crack_temp, drop_temp, ambient_temp,
                    rating, notes, name, operator, bean_name, profile_name, roaster_name, data_points_json, control_events_json, events_json, phases_json)
                  VALUES ('0b7c2a4e-5d1f-4c3a-9e8b-1f2a3b4c5d6e', '', '', '2026-03-05T09:12:00.000Z', '2026-03-05T09:22:00.000Z', 200, 12000, 10200, 15, 1800,
                    560, 100, 17.9, 280, 156.4, 460, 197.2, 211.4, 23.5, 4, 'Even colour, slightly fast after first crack.',
                    'Ethiopia Yirgacheffe Washed Grade 1 - morning batch', 'Jiyeon Park', 'Ethiopia Yirgacheffe G1', 'Light filter 10 min', 'Shop roaster 12 kg',
                    ?1, ?2, ?3, ?4)`,
            params: [points, controls, events, phases],
          },
        }),
      [roast.points, roast.controls, roast.events, roast.phases].map((v) => JSON.stringify(v)),
    );
  });
  after(async () => {
    await browser?.close();
    await Promise.all([app?.stop(), cloud?.stop()]);
  });

  for (const language of ['en', 'ko']) {
    it(`shows the list, the detail, the replay and the save dialog in ${language} without overlap`, async () => {
      const [nav, batch, roasting] = ['nav', 'batch', 'roasting'].map((ns) => table(language, ns));
      await page.evaluate((lng) => localStorage.setItem('brimvale-language', lng), language);
      await page.setViewportSize(SIZES[0][1]);
      await page.reload();
      const rail = (name) => page.getByRole('navigation').getByRole('button', { name, exact: true });

      const shoot = async (screen, root) => {
        for (const [label, size] of SIZES) {
          await page.setViewportSize(size);
          await page.waitForTimeout(300);
          await saveScreenshot(page, `batch-${screen}-${language}-${label}`);
          assert.deepEqual(await layoutProblems(page, root), [], `${screen} (${language}, ${label})`);
        }
        await page.setViewportSize(SIZES[0][1]);
      };

      await rail(nav.batch).click();
      await page.getByRole('heading', { name: batch.title }).waitFor();
      await page.getByRole('row').nth(1).waitFor();
      await shoot('list', 'main');

      await page.getByRole('row').nth(1).click();
      await page.locator('main canvas').first().waitFor();
      await shoot('detail', 'main');
      // The lower half: events, phases and the two data tables.
      await page.getByRole('main').locator('table').last().scrollIntoViewIfNeeded();
      await shoot('detail-tables', 'main');

      await page.getByRole('main').getByRole('button', { name: batch.replay, exact: true }).click();
      const panel = page.getByTestId('replay-control');
      // Part of the roast at 32x, so the chart and the dialog have a curve to show.
      await panel.getByRole('button', { name: '1x', exact: true }).click();
      await panel.getByRole('button', { name: '32x', exact: true }).click();
      await page.locator('[data-event="fc_start"]').filter({ hasText: '°' }).waitFor({ timeout: 20000 });
      await panel.getByRole('button', { name: roasting.replay.pause }).click();
      await panel.getByRole('button', { name: roasting.replay.resume }).waitFor();
      await shoot('replay', '[data-testid="replay-control"]');

      await page.getByTestId('record-button').click();
      const dialog = page.getByRole('dialog', { name: batch.saveSession });
      await dialog.waitFor();
      await shoot('save-dialog', '[role=dialog]');
      await dialog.getByRole('button', { name: batch.discard, exact: true }).click();
      await dialog.waitFor({ state: 'detached' });
    });
  }
});
