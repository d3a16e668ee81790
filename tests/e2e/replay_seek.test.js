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
import { SIMULATOR_REGISTER_MAP } from './simulator.js';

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
// A profile whose airflow curve steps 20 → 50 → 70, each step wider than the
// roast time between two scheduler ticks at 64x, and a trigger at 10:00 that
// sets the burner to a value the file never has.
const AIRFLOW = [
  { time: 0, value: 20 },
  { time: 399, value: 20 },
  { time: 400, value: 50 },
  { time: 799, value: 50 },
  { time: 800, value: 70 },
];
const TRIGGER_BURNER = 75;
const CONTROL_MAP = {
  protocol: 'modbus',
  commands: [
    { id: 'airflow', labelKey: 'command.airflow', category: 'slider', address: 2, min: 0, max: 100 },
    { id: 'burner', labelKey: 'command.burner', category: 'slider', address: 1, min: 0, max: 100 },
  ],
};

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

  // Plays the log at 64x, seeks back once soon after SEEK_FROM, saves the
  // replayed roast and answers its stored row.
  async function replayWithSeek() {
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
    // The first whole block of rows waits in the connection's memory for the save, and no longer.
    const staged = async () => (await query('SELECT count(*) AS n FROM temp.recording_rows'))[0].n;
    assert.equal(await staged(), 1);

    await page.getByTestId('side-panel').getByRole('button', { name: 'Save', exact: true }).click();
    let saved;
    await until(async () => {
      [saved] = await query("SELECT id, data_points_json, control_events_json FROM roast_sessions WHERE id LIKE 'replay-%' AND data_points_json IS NOT NULL");
      return saved !== undefined;
    }, 'the replayed roast saved');
    await until(async () => (await staged()) === 0, 'the staged rows dropped after the save');
    // The next replay's row is then the only one.
    await dev.execute('DELETE FROM roast_sessions WHERE id = ?1', [saved.id]);
    return saved;
  }

  it('saves every point once, in ascending time, with all of the file\'s burner changes', async () => {
    const saved = await replayWithSeek();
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
  it('with a profile loaded, records the curve, the trigger and the file\'s changes each once', async () => {
    const { page } = dev;
    const now = new Date().toISOString();
    // A roaster whose controller is not there: its command map is in force, and the replay is offered.
    await dev.execute(
      `INSERT INTO roasters (id, name, manufacturer, model, capacity, heat_source, connection_type, ip_address, default_port, sampling_interval,
        protocol, register_map, control_command_map, is_active) VALUES ('absent', 'Absent', 'Brimvale', 'Sim', 1, 'electric', 'ethernet', '127.0.0.1', 1, 1000, 'modbus', ?1, ?2, 1)`,
      [JSON.stringify(SIMULATOR_REGISTER_MAP), JSON.stringify(CONTROL_MAP)],
    );
    await dev.execute(
      `INSERT INTO roast_profiles (id, name, charge_temp, turning_point_temp, first_crack_temp, drop_temp, total_time, drying_phase_end, mailard_phase_end,
        development_time, setpoints_json, created_at, updated_at) VALUES ('seek-profile', 'Seek profile', 200, 100, 196, 210, 1200, 300, 900, 300, ?1, ?2, ?2)`,
      [JSON.stringify({ airflow: AIRFLOW }), now],
    );
    await dev.execute(
      `INSERT INTO profile_triggers (id, profile_id, name, enabled, before_tp, persist_after_stop, conditions, actions, display_order, created_at, updated_at)
        VALUES ('t-seek', 'seek-profile', 'Burner at ten', 1, 0, 0, ?1, ?2, 0, ?3, ?3)`,
      [JSON.stringify([{ id: 'c1', condition: 'time', operation: 'gte', value: '10:00' }]), JSON.stringify([{ id: 'a1', action: 'burner', value: TRIGGER_BURNER }]), now],
    );
    await page.reload();
    await page.getByRole('navigation').waitFor();
    // The profile list is read when the profiles view opens.
    await dev.rail('Profiles').click();
    await page.getByText('Seek profile').first().waitFor();
    await dev.rail('Roasting').click();
    await page.getByTestId('side-panel').getByRole('tab', { name: 'Info' }).click();
    await page.getByLabel('Select Profile').selectOption({ label: 'Seek profile' });

    const saved = await replayWithSeek();
    const events = JSON.parse(saved.control_events_json);
    assert.deepEqual(
      events.filter(([, code]) => code === 2).map(([, , value]) => value),
      [20, 50, 70],
      'the airflow curve once, each step at its time',
    );
    assert.equal(events.filter(([, code, value]) => code === 3 && value === TRIGGER_BURNER).length, 1, 'the trigger once');
    assert.deepEqual(
      events.filter(([, code, value]) => code === 3 && value !== TRIGGER_BURNER).map(([t, , value]) => [t, Math.round(value)]),
      BURNER,
      "the file's burner changes once",
    );
  });
});
