// Batch history and saving, measured on the real executable in Debian's
// headless chromium, run by hand (never by the test command):
//
//   node tests/bench/batch_history_bench.mjs [sessions]    (default 5000)
//
// Fills roast_sessions with one-hour roasts (3,600 points at 1 s each), then
// measures the batch history from the rail click to the first painted row,
// and the save of a replayed one-hour roast from the side panel's Save to the
// row written. Needs a built build/src/brimvale. Prints the figures as JSON.
import { enterApp, launchChromium, startBrimvale } from '../e2e/brimvale.js';
import { routeCloud, startCloud } from '../e2e/cloud.js';
import { timeSidePanelSave } from './side_panel_save.mjs';

const SESSIONS = Number(process.argv[2] ?? 5000);
const RUNS = 9;
const ROAST_SECONDS = 3600;

// A plausible one-hour roast: charge at 30 s, turning point, slow rise to drop.
function oneHourRoast() {
  const points = [];
  for (let t = 0; t < ROAST_SECONDS; t++) {
    const after = Math.max(0, t - 30);
    const bt = t < 30 ? 200 : after < 90 ? 200 - after : 110 + (after - 90) * 0.03;
    const et = 230 + Math.sin(t / 120) * 5;
    points.push([t, Number(bt.toFixed(1)), Number(et.toFixed(1)), t < 120 ? null : 1.8, 60, 40, 55, 120]);
  }
  const at = (time, type) => ({ type, time, bt: points[time][1], et: points[time][2], auto: true });
  const events = [at(30, 'charge'), at(120, 'tp'), at(1500, 'dry_end'), at(2800, 'fc_start'), at(3500, 'drop')];
  const phase = (name, start, end) => ({ phase: name, startTime: start, endTime: end, duration: end - start, percentage: ((end - start) / 3470) * 100 });
  const phases = [phase('drying', 30, 1500), phase('maillard', 1500, 2800), phase('development', 2800, 3500)];
  const controls = [[40, 3, 60], [600, 1, 55], [1200, 2, 40]];
  return { points, events, phases, controls };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const [cloud, app] = await Promise.all([startCloud(), startBrimvale()]);
const browser = await launchChromium();
try {
  // The service's HTTP only: relaying its sockets would slow every reply of the application's own socket.
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, locale: 'en-US' });
  await routeCloud(context, cloud, { realtime: false });
  const page = await context.newPage();
  await page.goto(app.url);
  await enterApp(page);
  const invoke = (cmd, args) => page.evaluate(([c, a]) => window.brimvale.invoke(c, a), [cmd, args]);
  const execute = (sql, params = []) => invoke('db_execute', { request: { sql, params } });

  const roast = oneHourRoast();
  const seedStarted = Date.now();
  await execute(
    `INSERT INTO roast_sessions (id, bean_id, roaster_id, start_time, charge_temp, charge_weight, notes, name, operator,
       roasting_time, development_time, development_ratio, first_crack_time, first_crack_temp, dry_end_time, drop_temp,
       data_points_json, control_events_json, events_json, phases_json, product_id, product_name, device_info, created_at, updated_at)
     VALUES ('bench-00000', '', '', '2026-01-01T06:00:00.000Z', 200, 12000, 'bench', 'Bench roast 0', 'Bench',
       3470, 700, 20.2, 2800, 196, 1500, 214, ?1, ?2, ?3, ?4, 'P-1', 'House blend', '{}', '2026-01-01T06:00:00.000Z', '2026-01-01T07:00:00.000Z')`,
    [JSON.stringify(roast.points), JSON.stringify(roast.controls), JSON.stringify(roast.events), JSON.stringify(roast.phases)],
  );
  await execute(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)
     INSERT INTO roast_sessions (id, bean_id, roaster_id, start_time, charge_temp, charge_weight, notes, name, operator,
       roasting_time, development_time, development_ratio, first_crack_time, first_crack_temp, dry_end_time, drop_temp,
       data_points_json, control_events_json, events_json, phases_json, product_id, product_name, device_info, created_at, updated_at)
     SELECT printf('bench-%05d', i), bean_id, roaster_id, start_time, charge_temp, charge_weight, notes, 'Bench roast ' || i, operator,
       roasting_time, development_time, development_ratio, first_crack_time, first_crack_temp, dry_end_time, drop_temp,
       data_points_json, control_events_json, events_json, phases_json, product_id, product_name, device_info,
       strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01T06:00:00', '-' || i || ' hours'), updated_at
     FROM n, roast_sessions WHERE roast_sessions.id = 'bench-00000'`,
    [SESSIONS - 1],
  );
  const seedSeconds = (Date.now() - seedStarted) / 1000;

  // Each run leaves the view and comes back: the list is read again each time.
  const listRuns = [];
  for (let run = 0; run < RUNS; run++) {
    await page.getByRole('navigation').getByRole('button', { name: 'Roasting', exact: true }).click();
    await page.getByTestId('record-button').waitFor();
    listRuns.push(
      await page.evaluate(
        () =>
          new Promise((resolve) => {
            const button = [...document.querySelectorAll('nav button')].find((b) => b.getAttribute('aria-label') === 'Batch History' || b.textContent?.trim() === 'Batch History');
            const started = performance.now();
            // The list hook logs once the rows are read and decoded into the store.
            let loaded = 0;
            const log = console.log;
            console.log = (...args) => {
              if (String(args[0]).startsWith('[useBatches] loadSessions done')) loaded = performance.now() - started;
              log(...args);
            };
            const painted = () => {
              // A data row carries its selection check box; "Loading..." does not.
              if (document.querySelector('main tbody tr input[type=checkbox]')) {
                requestAnimationFrame(() =>
                  setTimeout(() => {
                    console.log = log;
                    resolve({ paint: performance.now() - started, loaded });
                  }),
                );
              } else requestAnimationFrame(painted);
            };
            button.click();
            painted();
          }),
      ),
    );
  }

  // A one-hour roast recorded by replaying a stored one at 128x, then saved.
  await page.evaluate(() => {
    const key = 'brimvale-general-settings';
    const saved = JSON.parse(localStorage.getItem(key) ?? '{"state":{},"version":0}');
    saved.state = { ...saved.state, replayEnabled: true };
    localStorage.setItem(key, JSON.stringify(saved));
  });
  await page.reload();
  await page.getByRole('navigation').getByRole('button', { name: 'Batch History', exact: true }).click();
  await page.getByRole('row', { name: /Bench roast 0\b/ }).click();
  await page.getByRole('button', { name: 'Replay', exact: true }).click();
  const replay = page.getByTestId('replay-control');
  await replay.getByRole('button', { name: '1x', exact: true }).click();
  await replay.getByRole('button', { name: '128x', exact: true }).click();
  await replay.getByText('Replay Complete').waitFor({ timeout: 120000 });
  const save = await timeSidePanelSave(page);

  console.log(
    JSON.stringify(
      {
        sessions: SESSIONS,
        pointsPerRoast: ROAST_SECONDS,
        seedSeconds,
        listFirstPaintMs: {
          median: Math.round(median(listRuns.map((r) => r.paint))),
          best: Math.round(Math.min(...listRuns.map((r) => r.paint))),
          runs: listRuns.map((r) => Math.round(r.paint)),
          goal: 300,
        },
        // Of that: the rows read through the bridge and decoded into the store.
        listLoadedMs: { median: Math.round(median(listRuns.map((r) => r.loaded))), runs: listRuns.map((r) => Math.round(r.loaded)) },
        saveOneHourRoastMs: { value: Math.round(save.ms), saved: save.line, goal: 100 },
      },
      null,
      2,
    ),
  );
} finally {
  await browser.close();
  await Promise.all([app.stop(), cloud.stop()]);
}
