// A three-hour roast through the whole application, run by hand (never by the
// test command): the real executable in browser mode, the hosted service and
// Debian's headless chromium at 1024x768. The live reader runs on wall-clock
// time, so the long recording is fed through the replay engine instead: a
// generated 3-hour log at a 250 ms poll (43,200 points) replayed at 128x,
// recorded, saved from the side panel and exported automatically.
//
// Prints as JSON, at 0 to 3 hours of roast time: the page's JS heap after a
// forced collection, and the resident memory of the brimvale process and of
// Chromium's renderer processes; the growth per hour and per recorded point;
// then the save time (Save pressed to the row written) and the export time
// (row written to the .alog file in place, which includes session_stop), with
// the round trip of a trivial call as a gauge of how loaded the machine was.
//
//   node tests/bench/replay_long_run_bench.mjs
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { enterApp, launchChromium, startBrimvale } from '../e2e/brimvale.js';
import { routeCloud, startCloud } from '../e2e/cloud.js';
import { timeSidePanelSave } from './side_panel_save.mjs';

const HOURS = 3;
const POLL = 0.25;
const POINTS = (HOURS * 3600) / POLL;
const SPEED = '128x';

// A slow three-hour roast: CHARGE at the first sample, the turning point near
// 90 s, then a long rise; burner, airflow, drum and pressure as extra devices
// and a burner change every three minutes as special events.
function threeHourLog() {
  const timex = [];
  const bt = [];
  const et = [];
  const power = [];
  const airflow = [];
  const drum = [];
  const pressure = [];
  for (let i = 0; i < POINTS; i++) {
    const t = i * POLL;
    timex.push(t);
    bt.push(t < 90 ? 200 - t : 110 + (t - 90) * 0.0105);
    et.push(230 + 10 * Math.sin(t / 600));
    power.push(40 + ((Math.floor(t / 180) * 7) % 50));
    airflow.push(30 + ((Math.floor(t / 300) * 5) % 40));
    drum.push(55);
    pressure.push(120 + (i % 40));
  }
  const events = [];
  for (let t = 180; t < HOURS * 3600; t += 180) events.push(t / POLL);
  const list = (values) => `[${values.map((v) => Number(v.toFixed(2))).join(', ')}]`;
  return `{'recording_version': '2.10.6', 'version': '2.10.6', 'mode': 'C', 'title': 'Bench roast three hours', 'samplinginterval': ${POLL}, 'timeindex': [0, 0, 0, 0, 0, 0, 0, 0], 'timex': ${list(timex)}, 'temp1': ${list(et)}, 'temp2': ${list(bt)}, 'extradevices': [25, 26], 'extraname1': ['Power %', 'Airflow %'], 'extraname2': ['Drum Speed RPM', 'Pressure mbar'], 'extratimex': [${list(timex)}, ${list(timex)}], 'extratemp1': [${list(power)}, ${list(airflow)}], 'extratemp2': [${list(drum)}, ${list(pressure)}], 'etypes': ['Air', 'Drum', 'Damper', 'Burner', '--'], 'specialevents': [${events.join(', ')}], 'specialeventstype': [${events.map(() => 3).join(', ')}], 'specialeventsvalue': [${events.map((_, k) => (5 + (k % 5)).toFixed(1)).join(', ')}], 'specialeventsStrings': [${events.map((_, k) => `'${k}'`).join(', ')}]}`;
}

const residentKb = (pid) => {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
  } catch {
    return 0;
  }
};
const mb = (bytes) => Math.round((bytes / 1048576) * 10) / 10;

const dir = mkdtempSync(join(tmpdir(), 'brimvale-long-run-'));
const exportDir = join(dir, 'exports');
mkdirSync(exportDir);
const log = join(dir, 'three-hours.alog');
writeFileSync(log, threeHourLog());

const [cloud, app, browser] = await Promise.all([startCloud(), startBrimvale(), launchChromium()]);
try {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, locale: 'en-US' });
  // Without the realtime relay: it would wrap the application's own socket too.
  await routeCloud(context, cloud, { realtime: false });
  const page = await context.newPage();
  await page.goto(app.url);
  await page.waitForFunction(() => window.brimvale !== undefined);
  await enterApp(page);
  await page.evaluate((folder) => {
    const key = 'brimvale-general-settings';
    const saved = JSON.parse(localStorage.getItem(key) ?? '{"state":{},"version":0}');
    saved.state = { ...saved.state, replayEnabled: true, autoExportAlog: true, exportDir: folder };
    localStorage.setItem(key, JSON.stringify(saved));
  }, exportDir);
  await page.reload();
  await page.getByRole('navigation').getByRole('button', { name: 'Roasting', exact: true }).click();

  const cdp = await context.newCDPSession(page);
  const browserCdp = await browser.newBrowserCDPSession();
  const renderers = async () => (await browserCdp.send('SystemInfo.getProcessInfo')).processInfo.filter((p) => p.type === 'renderer').map((p) => p.id);
  const sample = async (hour) => {
    await cdp.send('HeapProfiler.collectGarbage');
    const heap = await cdp.send('Runtime.getHeapUsage');
    const pids = await renderers();
    return {
      hour,
      jsHeapMb: mb(heap.usedSize),
      brimvaleRssMb: mb(residentKb(app.child.pid) * 1024),
      rendererRssMb: mb(pids.reduce((sum, pid) => sum + residentKb(pid), 0) * 1024),
    };
  };

  const panel = page.getByTestId('replay-control');
  const samples = [await sample(0)];
  page.once('dialog', (dialog) => dialog.accept(log));
  const started = Date.now();
  await panel.getByRole('button', { name: 'Select File' }).click();
  await panel.getByRole('button', { name: '1x', exact: true }).click();
  await panel.getByRole('button', { name: SPEED, exact: true }).click();
  const roastSeconds = () => page.evaluate(() => Number(document.querySelector('[data-testid="replay-control"] input[type=range]')?.value ?? Number.NaN));
  for (let hour = 1; hour < HOURS; hour++) {
    await page.waitForFunction((at) => Number(document.querySelector('[data-testid="replay-control"] input[type=range]')?.value) >= at, hour * 3600, { timeout: 600000, polling: 'raf' });
    samples.push({ ...(await sample(hour)), atSeconds: await roastSeconds() });
  }
  await panel.getByText('Replay Complete').waitFor({ timeout: 600000 });
  const replaySeconds = (Date.now() - started) / 1000;
  samples.push(await sample(HOURS));

  // The round trip of a trivial call beside the save: on a loaded machine every
  // figure here grows with it.
  const trivialCallMs = await page.evaluate(async () => {
    const runs = [];
    for (let i = 0; i < 5; i++) {
      const t = performance.now();
      await window.brimvale.invoke('db_query', { request: { sql: 'SELECT 1', params: [] } });
      runs.push(performance.now() - t);
    }
    return Math.round(runs.sort((a, b) => a - b)[2] * 10) / 10;
  });

  // Save from the side panel: in the page, from the click to the row written;
  // the export from there to the file in place.
  let savedAt = 0;
  page.on('console', (message) => {
    if (message.text().startsWith('[stopSession] DB saved')) savedAt = Date.now();
  });
  const save = await timeSidePanelSave(page);
  let exported = null;
  const deadline = Date.now() + 60000;
  while (!exported && Date.now() < deadline) {
    const names = readdirSync(exportDir).filter((name) => name.endsWith('.alog'));
    if (names.length > 0 && savedAt > 0) exported = { ms: Date.now() - savedAt, bytes: statSync(join(exportDir, names[0])).size };
    else await new Promise((r) => setTimeout(r, 2));
  }
  const [{ count }] = await page.evaluate(() =>
    window.brimvale.invoke('db_query', { request: { sql: "SELECT json_array_length(data_points_json) AS count FROM roast_sessions WHERE id LIKE 'replay-%'", params: [] } }),
  );
  const afterSave = await sample('after save');

  const perHour = samples.slice(1).map((s, i) => ({
    hour: s.hour,
    jsHeapMb: Math.round((s.jsHeapMb - samples[i].jsHeapMb) * 10) / 10,
    brimvaleRssMb: Math.round((s.brimvaleRssMb - samples[i].brimvaleRssMb) * 10) / 10,
    rendererRssMb: Math.round((s.rendererRssMb - samples[i].rendererRssMb) * 10) / 10,
  }));
  const heapGrowth = (samples.at(-1).jsHeapMb - samples[0].jsHeapMb) * 1048576;
  console.log(
    JSON.stringify(
      {
        points: POINTS,
        speed: SPEED,
        replayWallSeconds: replaySeconds,
        samples: [...samples, afterSave],
        growthPerHour: perHour,
        jsHeapBytesPerPoint: Math.round(heapGrowth / POINTS),
        trivialCallMs,
        saveMs: { value: Math.round(save.ms), saved: save.line, storedPoints: count, goal: 300 },
        exportMs: exported ? { value: exported.ms, fileBytes: exported.bytes } : 'no file within 60 s',
      },
      null,
      2,
    ),
  );
  await context.close();
} finally {
  await browser.close();
  await Promise.all([app.stop(), cloud.stop()]);
  rmSync(dir, { recursive: true, force: true });
}
