// Starts the roaster simulator (tests/peers/roaster_simulator.py, a Modbus TCP
// server whose registers follow a roast) for the browser tests.
//
//   const sim = await startSimulator({ timeScale: 6 });
//   ... connect to 127.0.0.1:sim.port, sim.charge(), sim.writes() ...
//   await sim.stop();
//
// Faults: sim.unplug(seconds) drops the link for that long, sim.zeroReads(n)
// makes the next n temperature reads answer 0, sim.etNan(true) makes the
// environment probe read NaN.
//
// Options: timeScale (simulated seconds per wall-clock second, default 1),
// writeLog (file receiving every controller write as a JSON line; a
// temporary file when absent), chargeAfter (wall-clock seconds after start
// at which the beans are charged; absent: only charge() charges), port (0
// picks a free one; pass a stopped simulator's port to bring it back there).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repoRoot } from './brimvale.js';

const script = join(repoRoot, 'tests/peers/roaster_simulator.py');
// Only Debian's interpreter has pymodbus; the python3 first on PATH may be another.
const python = '/usr/bin/python3';
const READY = /^Roaster simulator listening on 127\.0\.0\.1:(\d+)$/;

// A register map for the simulator's probes (input registers 0-3) and its
// burner (holding register 0), as a roaster record stores it.
export const SIMULATOR_REGISTER_MAP = {
  protocol: 'modbus',
  functionCode: 4,
  unitId: 1,
  sensors: {
    bean: { enabled: true, name: 'Bean', unit: '°C', address: 0, dataType: 'f32', scale: 1 },
    air: { enabled: true, name: 'Air', unit: '°C', address: 2, dataType: 'f32', scale: 1 },
    burner: { enabled: true, name: 'Burner', unit: '%', address: 0, dataType: 'u16', scale: 1, functionCode: 3 },
  },
};

export function startSimulator({ timeScale = 1, writeLog, chargeAfter, port = 0, timeoutMs = 10000 } = {}) {
  const ownLogDir = writeLog ? undefined : mkdtempSync(join(tmpdir(), 'brimvale-sim-'));
  const logPath = writeLog ?? join(ownLogDir, 'writes.jsonl');
  const args = [script, '--port', String(port), '--time-scale', String(timeScale), '--write-log', logPath];
  if (chargeAfter !== undefined) args.push('--charge-after', String(chargeAfter));
  const child = spawn(python, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));

  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((done) => child.once('exit', done));
      child.kill('SIGTERM');
      await exited;
    }
    if (ownLogDir) rmSync(ownLogDir, { recursive: true, force: true });
  };
  // Every write a client made so far: {time (Unix ms), function, address, value}.
  const writes = () =>
    existsSync(logPath)
      ? readFileSync(logPath, 'utf8')
          .split('\n')
          .filter((line) => line !== '')
          .map((line) => JSON.parse(line))
      : [];
  const command = (line) => child.stdin.write(`${line}\n`);

  return new Promise((resolveStart, rejectStart) => {
    const timer = setTimeout(() => {
      stop();
      rejectStart(new Error(`the roaster simulator printed no port within ${timeoutMs} ms; stderr: ${stderr}`));
    }, timeoutMs);
    let pending = '';
    child.stdout.on('data', (chunk) => {
      pending += chunk;
      const match = READY.exec(pending.split('\n')[0]);
      if (match) {
        clearTimeout(timer);
        resolveStart({
          port: Number(match[1]),
          stop,
          writes,
          charge: () => command('charge'),
          drop: () => command('drop'),
          unplug: (seconds) => command(`unplug ${seconds}`),
          zeroReads: (count) => command(`zero-reads ${count}`),
          etNan: (on) => command(`et-nan ${on ? 'on' : 'off'}`),
          child,
          stderr: () => stderr,
        });
      }
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      rejectStart(new Error(`the roaster simulator ended before it was ready (${code ?? signal}); stderr: ${stderr}`));
    });
    child.once('error', (error) => {
      clearTimeout(timer);
      rejectStart(error);
    });
  });
}
