// A 128x replay of a 20-minute log in the whole application, run by hand
// (never by the test command): the real executable in browser mode, the
// hosted service, Debian's headless chromium, at 1024x768 and 1920x1080.
// Where roasting_bench.mjs measures the chart alone, this one has the whole
// live screen on the page (gauges, event bar, replay control, side panel).
// Prints, per size, the replay's wall time, the long tasks (> 50 ms) and the
// long animation frames with their longest script, as JSON.
//
//   node tests/bench/roasting_replay_app_bench.mjs
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { enterApp, launchChromium, repoRoot, startBrimvale } from '../e2e/brimvale.js';
import { routeCloud, startCloud } from '../e2e/cloud.js';

const SIZES = { '1024': { width: 1024, height: 768 }, '1920': { width: 1920, height: 1080 } };
const rail = (page, name) => page.getByRole('navigation').getByRole('button', { name, exact: true });

const dir = mkdtempSync(join(tmpdir(), 'brimvale-replay-bench-'));
const log = join(dir, 'roast20.alog');
execFileSync('/usr/bin/python3', [join(repoRoot, 'tests/bench/alog_bench_log.py'), log, '1200']);

async function replay(browser, cloud, app, viewport) {
  const context = await browser.newContext({ viewport, locale: 'en-US' });
  // Without the realtime relay: it would wrap the application's own socket too.
  await routeCloud(context, cloud, { realtime: false });
  const page = await context.newPage();
  await page.goto(app.url);
  await page.waitForFunction(() => window.brimvale !== undefined);
  await enterApp(page);
  await rail(page, 'Settings').click();
  await page.locator('aside').getByRole('button', { name: 'Advanced', exact: true }).click();
  await page.getByRole('switch', { name: 'Log replay' }).click();
  await rail(page, 'Roasting').click();
  page.once('dialog', (dialog) => dialog.accept(log));
  await page.getByTestId('replay-control').getByRole('button', { name: 'Select File' }).click();
  await page.getByTestId('replay-control').getByRole('button', { name: '1x' }).click();
  await page.getByRole('button', { name: '128x' }).click();
  // Observed from after the speed choice: the figures are the replay's.
  await page.evaluate(() => {
    window.__long = [];
    window.__frames = [];
    new PerformanceObserver((list) => list.getEntries().forEach((e) => window.__long.push(e.duration))).observe({ type: 'longtask' });
    new PerformanceObserver((list) =>
      list.getEntries().forEach((e) => window.__frames.push({ duration: e.duration, blocking: e.blockingDuration, longestScript: Math.max(0, ...e.scripts.map((s) => s.duration)) })),
    ).observe({ type: 'long-animation-frame' });
  });
  const started = Date.now();
  await page.getByText('Replay Complete').waitFor({ timeout: 120000 });
  const seconds = (Date.now() - started) / 1000;
  const { long, frames } = await page.evaluate(() => ({ long: window.__long, frames: window.__frames }));
  await context.close();
  const over50 = frames.filter((f) => f.duration > 50);
  return {
    seconds,
    longTasksOver50: long.filter((d) => d > 50).length,
    longestTaskMs: Math.round(Math.max(0, ...long)),
    longFramesOver50: over50.length,
    blockingMs: Math.round(frames.reduce((sum, f) => sum + f.blocking, 0)),
    longestScriptMs: Math.round(Math.max(0, ...frames.map((f) => f.longestScript))),
  };
}

const [cloud, app, browser] = await Promise.all([startCloud(), startBrimvale(), launchChromium()]);
try {
  const result = {};
  for (const [name, viewport] of Object.entries(SIZES)) result[name] = await replay(browser, cloud, app, viewport);
  console.log(JSON.stringify(result, null, 2));
} finally {
  await browser.close();
  await Promise.all([app.stop(), cloud.stop()]);
  rmSync(dir, { recursive: true, force: true });
}
