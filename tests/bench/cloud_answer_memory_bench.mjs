// Resident memory of brimvale-cloud while it answers large table reads, run by
// hand (never by the test command):
//
//   node tests/bench/cloud_answer_memory_bench.mjs [MiB] [engine]   (default 140 sqlite)
//
// Fills one user's roast_sessions with one-hour roasts until the user's whole
// table is about MiB large, then reads it in one unpaged request (as the
// batch synchronisation does): once, then four times at once. Prints the rise
// of the service's peak resident memory over its resident memory before each
// read, and checks every answer is complete. BRIMVALE_CLOUD_BIN picks the
// executable (default build/service/brimvale-cloud).
import { readFileSync, writeFileSync } from 'node:fs';
import { rawRequest, signedUpClient, startCloud } from '../e2e/cloud.js';

const MIB = 1024 * 1024;
const TARGET_MIB = Number(process.argv[2] ?? 140);
const ENGINE = process.argv[3] ?? 'sqlite';

function oneHourRoast(seed) {
  const points = [];
  for (let t = 0; t < 3600; t++) {
    const bt = 100 + ((t * 7 + seed) % 1000) / 10;
    points.push([t, bt, bt + 30.5, t < 120 ? null : 1.8, 60, 40, 55, 120]);
  }
  return JSON.stringify(points);
}

const memory = (pid) => {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)[1]);
  return { rss: kib('VmRSS') * 1024, peak: kib('VmHWM') * 1024 };
};
// Writing 5 to clear_refs starts the peak afresh from the current resident size.
const resetPeak = (pid) => writeFileSync(`/proc/${pid}/clear_refs`, '5');

async function measure(cloud, pid, reads, path, token, expectedRows) {
  await new Promise((r) => setTimeout(r, 500));
  const before = memory(pid).rss;
  resetPeak(pid);
  const started = Date.now();
  const answers = await Promise.all(Array.from({ length: reads }, () => rawRequest(cloud, path, { token })));
  const seconds = (Date.now() - started) / 1000;
  for (const answer of answers) {
    if (answer.status !== 200 || answer.json?.length !== expectedRows) {
      throw new Error(`incomplete answer: ${answer.status} ${answer.text.slice(0, 200)}`);
    }
  }
  const peak = memory(pid).peak;
  return { reads, answerMiB: +(answers[0].text.length / MIB).toFixed(1), riseMiB: +((peak - before) / MIB).toFixed(0), seconds };
}

const cloud = await startCloud({ engine: ENGINE, loadPresets: false });
try {
  const pid = cloud.child.pid;
  const { client, user, session } = await signedUpClient(cloud);
  let rows = 0;
  let bytes = 0;
  while (bytes < TARGET_MIB * MIB) {
    const batch = [];
    for (let i = 0; i < 5; i++, rows++) {
      const data = oneHourRoast(rows);
      bytes += data.length;
      batch.push({ id: `s-${rows}`, user_id: user.id, name: `roast ${rows}`, data_points_json: data, events_json: '[]',
        phases_json: '[]', control_events_json: '[]', updated_at: '2026-01-01T00:00:00.000Z' });
    }
    const { error } = await client.from('roast_sessions').upsert(batch, { onConflict: 'id' });
    if (error) throw new Error(error.message);
  }
  const path = `/rest/v1/roast_sessions?select=*&user_id=eq.${user.id}`;
  const figures = { engine: ENGINE, rows, one: await measure(cloud, pid, 1, path, session.access_token, rows) };
  figures.four = await measure(cloud, pid, 4, path, session.access_token, rows);
  console.log(JSON.stringify(figures));
} finally {
  await cloud.stop();
}
