// A seek back during a fast replay, on the real executable: points already on
// their way when the seek is made, and the target sent again, must not leave
// the recording with times running backwards or a point twice, and the file's
// burner changes after the target must come back as playback passes them.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { enterApp, openApp, saveScreenshot } from './brimvale.js';
import { startStack } from './cloud.js';
import { device, until } from './devices.js';

const SECONDS = 1200;
// Burner changes (sample index = time in seconds) and their values in percent.
const BURNER = [
  [60, 80],
  [180, 70],
  [320, 65],
  [450, 60],
  [560, 55],
  [680, 50],
  [900, 40],
  [1100, 30],
];
const SEEK_FROM = 720;
const SEEK_TO = 300;

// A 20-minute roast at one sample a second, CHARGE at the first sample, in
// Artisan's Python-literal form; a burner event stores value / 10 + 1.
function roastLog() {
  const seconds = Array.from({ length: SECONDS }, (_, i) => i);
  const list = (values) => `[${values.map((v) => v.toFixed(1)).join(', ')}]`;
  const bt = seconds.map((s) => (s < 60 ? 200 - s * 1.5 : 110 + (s - 60) * 0.09));
  return `{'recording_version': '2.10.6', 'mode': 'C', 'title': 'E2E seek', 'samplinginterval': 1.0, 'timeindex': [0, 0, 0, 0, 0, 0, 0, 0], 'timex': ${list(seconds)}, 'temp1': ${list(seconds.map((s) => 230 + s * 0.02))}, 'temp2': ${list(bt)}, 'etypes': ['Air', 'Drum', 'Damper', 'Burner', '--'], 'specialevents': [${BURNER.map(([t]) => t).join(', ')}], 'specialeventstype': [${BURNER.map(() => 3).join(', ')}], 'specialeventsvalue': [${BURNER.map(([, v]) => (v / 10 + 1).toFixed(1)).join(', ')}], 'specialeventsStrings': [${BURNER.map(([, v]) => `'${v}'`).join(', ')}]}`;
}

describe('a seek back during a 64x replay', () => {
  let stack;
  let dev;
  let dir;

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'brimvale-seek-'));
    stack = await startStack();
    const { page } = await openApp(stack.browser, stack.app, { cloud: stack.cloud, viewport: { width: 1024, height: 768 } });
    await enterApp(page);
    dev = device(stack.app, page);
    await dev.applySettings({ replayEnabled: true });
  });

  after(async () => {
    await stack?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('saves every point once, in ascending time, with all of the file\'s burner changes', async () => {
    const { page, query } = dev;
    const log = join(dir, 'seek.alog');
    writeFileSync(log, roastLog());
    await dev.rail('Roasting').click();
    const panel = page.getByTestId('replay-control');
    page.once('dialog', (dialog) => dialog.accept(log));
    await panel.getByRole('button', { name: 'Select File' }).click();
    await panel.getByRole('button', { name: '1x', exact: true }).click();
    await panel.getByRole('button', { name: '64x', exact: true }).click();
    // Checked on every frame, so the seek comes soon after the replay passes SEEK_FROM.
    await page.waitForFunction(
      (from) => Number(document.querySelector('[data-testid="replay-control"] input[type=range]')?.value) >= from,
      SEEK_FROM,
      { timeout: 60000, polling: 'raf' },
    );
    await panel.getByRole('slider').fill(String(SEEK_TO));
    await panel.getByText('Replay Complete').waitFor({ timeout: 90000 });
    await saveScreenshot(page, 'replay-seek-complete');

    await page.getByTestId('side-panel').getByRole('button', { name: 'Save', exact: true }).click();
    let saved;
    await until(async () => {
      [saved] = await query("SELECT data_points_json, control_events_json FROM roast_sessions WHERE id LIKE 'replay-%' AND data_points_json IS NOT NULL");
      return saved !== undefined;
    }, 'the replayed roast saved');

    const times = JSON.parse(saved.data_points_json).map(([t]) => t);
    const backwards = times.findIndex((t, i) => i > 0 && t <= times[i - 1]);
    assert.equal(backwards, -1, `times run backwards or repeat at ${times.slice(Math.max(0, backwards - 2), backwards + 2)}`);
    assert.deepEqual(times, Array.from({ length: SECONDS }, (_, i) => i));
    const burner = JSON.parse(saved.control_events_json).filter(([, code]) => code === 3);
    assert.deepEqual(
      burner.map(([t, , value]) => [t, Math.round(value)]),
      BURNER,
    );
  });
});
