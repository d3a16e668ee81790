// Saving a live recording as an operator does, run by hand (never by the test
// command): the real executable in browser mode, signed in to the hosted
// service with automatic sync on, connected to the roaster simulator at the
// 50 ms sampling setting (about ten points a second: the pause is counted in
// 100 ms slices), recording point by point for MINUTES of wall-clock time
// (the live reader runs on the wall clock; only the simulated roast is
// stretched so it is still roasting, short of its drop, when Save is pressed).
// Then the side panel's Save while the roaster is still sending.
//
// Prints as JSON: the points recorded, the save time (Save pressed to
// "[stopSession] DB saved") with the round trip of a trivial call and the
// machine's load average beside it. With PROFILE=dir, a Chromium CPU profile
// of the page from just before Save to the row written is left in dir
// (open it in Chromium's DevTools, Performance panel).
//
//   MINUTES=30 node tests/bench/live_save_bench.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { enterApp, launchChromium, startBrimvale } from '../e2e/brimvale.js';
import { routeCloud, startCloud } from '../e2e/cloud.js';
import { connectSimulator, device, startRecording } from '../e2e/devices.js';
import { startSimulator } from '../e2e/simulator.js';
import { timeSidePanelSave } from './side_panel_save.mjs';

const MINUTES = Number(process.env.MINUTES ?? 30);
const PROFILE = process.env.PROFILE;
// The simulated roast drops about 10.5 minutes after the charge: stretched
// to end a little after the recording.
const TIME_SCALE = 10.5 / (MINUTES + 1);

const [cloud, app, sim] = await Promise.all([startCloud(), startBrimvale(), startSimulator({ timeScale: TIME_SCALE })]);
const browser = await launchChromium();
try {
  // Without the realtime relay: it would wrap the application's own socket
  // too and slow the save's large call down. Pushes go over HTTP as before.
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  await routeCloud(context, cloud, { realtime: false });
  const page = await context.newPage();
  await page.goto(app.url);
  await page.waitForFunction(() => window.brimvale !== undefined);
  // Signed in: the recording is pushed by automatic sync after the save.
  await enterApp(page);
  const dev = device(app, page);
  await dev.applySettings({ startDelaySeconds: 2, autoSyncEnabled: true });
  await connectSimulator(dev, sim, { intervalMs: 50 });
  await startRecording(dev);
  await sim.charge();

  const started = Date.now();
  while (Date.now() - started < MINUTES * 60000) {
    await new Promise((r) => setTimeout(r, Math.min(60000, MINUTES * 60000 - (Date.now() - started))));
    process.stderr.write(`${Math.round((Date.now() - started) / 1000)} s recorded\n`);
  }

  const trivialCallMs = await page.evaluate(async () => {
    const runs = [];
    for (let i = 0; i < 5; i++) {
      const t = performance.now();
      await window.brimvale.invoke('db_query', { request: { sql: 'SELECT 1', params: [] } });
      runs.push(performance.now() - t);
    }
    return Math.round(runs.sort((a, b) => a - b)[2] * 10) / 10;
  });
  const load = loadavg().map((v) => Math.round(v * 10) / 10);

  let cdp = null;
  if (PROFILE) {
    cdp = await context.newCDPSession(page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
  }
  const save = await timeSidePanelSave(page);
  if (cdp) {
    const { profile } = await cdp.send('Profiler.stop');
    mkdirSync(PROFILE, { recursive: true });
    writeFileSync(join(PROFILE, 'live-save.cpuprofile'), JSON.stringify(profile));
  }
  const [{ count, bytes, valid, ordered }] = await dev.query(
    "SELECT json_array_length(data_points_json) AS count, length(data_points_json) AS bytes, json_valid(data_points_json) AS valid, (SELECT count(*) FROM (SELECT value ->> 0 AS t, lag(value ->> 0) OVER (ORDER BY key) AS previous FROM json_each(data_points_json)) WHERE t <= previous) = 0 AS ordered FROM roast_sessions",
  );
  if (!valid || !ordered || count < MINUTES * 60 * 9) throw new Error(`the stored row is not the recording: valid ${valid}, in order ${ordered}, ${count} points`);

  console.log(
    JSON.stringify(
      {
        minutes: MINUTES,
        pollIntervalMs: 50,
        storedPoints: count,
        rowBytes: bytes,
        trivialCallMs,
        loadAverage: load,
        profiled: Boolean(PROFILE),
        saveMs: { value: Math.round(save.ms), saved: save.line, goal: 300 },
      },
      null,
      2,
    ),
  );
  await context.close();
} finally {
  await browser.close();
  await Promise.all([app.stop(), sim.stop(), cloud.stop()]);
}
