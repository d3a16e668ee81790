// The roaster simulator through the real back end: brimvale connects with the
// simulator preset's register map over the loopback bridge, its live reader
// sees a roast, and writes reach the simulator's write log.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import WebSocket from 'ws';
import { repoRoot, startBrimvale } from './brimvale.js';
import { startSimulator } from './simulator.js';

const presets = JSON.parse(readFileSync(join(repoRoot, 'service/presets/default-presets.json'), 'utf8'));
const simulatorPreset = presets.roaster_presets.find((row) => row.controller_type === 'modbus');

// The hosted channel list as a Modbus register map, the way the interface
// converts a built-in preset (every channel here carries its own code).
function modbusRegisterMap(channels) {
  const sensors = {};
  for (const channel of channels) {
    sensors[channel.code] = {
      enabled: channel.enabled,
      name: channel.name,
      unit: channel.unit === 'oC' ? '°C' : channel.unit,
      address: channel.start,
      dataType: channel.data_type === 'float' ? 'f32' : 'i16',
      scale: 1,
      offset: channel.correction,
      decimalPlaces: channel.decimal_places,
      functionCode: channel.function_code,
      unitId: channel.unit_id,
      byteOrder: channel.byte_order,
    };
  }
  return { protocol: 'modbus', sensors };
}

// A client of the loopback bridge, as the page would be: token subprotocol
// and the page's own origin.
function openBridge(app) {
  const socket = new WebSocket(`ws://127.0.0.1:${app.port}/ipc`, [`brimvale.${app.token}`], {
    origin: `http://127.0.0.1:${app.port}`,
  });
  let nextId = 1;
  const pending = new Map();
  const listeners = [];
  socket.on('message', (data) => {
    const message = JSON.parse(data.toString());
    if (message.event !== undefined) {
      for (const listener of listeners) listener(message);
      return;
    }
    const call = pending.get(message.id);
    pending.delete(message.id);
    if (message.ok) call.resolve(message.value);
    else call.reject(new Error(String(message.error)));
  });
  const invoke = (cmd, args = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      socket.send(JSON.stringify({ id, cmd, args }));
    });
  return new Promise((resolve, reject) => {
    socket.once('open', () => resolve({ invoke, onEvent: (listener) => listeners.push(listener), close: () => socket.close() }));
    socket.once('error', reject);
  });
}

function waitFor(predicate, timeoutMs, what) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const timer = setInterval(() => {
      const found = predicate();
      if (found) {
        clearInterval(timer);
        resolve(found);
      } else if (Date.now() - started > timeoutMs) {
        clearInterval(timer);
        reject(new Error(`timed out waiting for ${what}`));
      }
    }, 50);
  });
}

describe('roaster simulator through the back end', () => {
  let app;
  let sim;
  let bridge;
  const points = [];

  before(async () => {
    [app, sim] = await Promise.all([startBrimvale(), startSimulator({ timeScale: 20 })]);
    bridge = await openBridge(app);
    bridge.onEvent((message) => {
      if (message.event === 'roasting:data') points.push(message.payload);
    });
  });
  after(async () => {
    await bridge?.invoke('serial_disconnect').catch(() => {});
    bridge?.close();
    await Promise.all([app?.stop(), sim?.stop()]);
  });

  it('connects with the preset register map and streams preheat temperatures and settings', async () => {
    const info = await bridge.invoke('serial_connect', {
      request: {
        portName: '',
        baudRate: 0,
        protocol: simulatorPreset.controller_type,
        ipAddress: '127.0.0.1',
        connectionType: simulatorPreset.connection_type,
        registerMap: JSON.stringify(modbusRegisterMap(simulatorPreset.channels)),
        port: sim.port,
        pollIntervalMs: 200,
      },
    });
    assert.equal(info.deviceInfo.model, 'Modbus-TCP');
    const point = await waitFor(() => points.find((p) => p.bt > 0), 10000, 'a data point');
    // Preheat: bean probe about 200 °C, air about 220 °C; the default settings.
    assert.ok(point.bt > 190 && point.bt < 210, `bt ${point.bt}`);
    assert.ok(point.et > 210 && point.et < 230, `et ${point.et}`);
    assert.equal(point.power, 75);
    assert.equal(point.airflow, 50);
    assert.equal(point.drumSpeed, 60);
  });

  it('falls after a charge, turns and rises', async () => {
    const chargedAt = points.length;
    sim.charge();
    // At 20x, 20 simulated seconds pass per wall-clock second: the turning
    // point (about 95 s after the charge) comes within a few seconds.
    await waitFor(() => {
      const after = points.slice(chargedAt).map((p) => p.bt);
      const lowest = Math.min(...after);
      return lowest < 120 && after.at(-1) > lowest + 5;
    }, 20000, 'a turning point');
    const roast = points.slice(chargedAt);
    const lowest = Math.min(...roast.map((p) => p.bt));
    assert.ok(lowest > 70, `turning point at ${lowest}`);
  });

  it('applies burner writes to its registers and logs them', async () => {
    await bridge.invoke('serial_write_register', { request: { address: 0, value: 90 } });
    await bridge.invoke('serial_write_coil', { request: { address: 2, value: false } });
    const point = await waitFor(() => points.slice(-1).find((p) => p.power === 90 && p.drumSpeed === 60), 10000, 'the new burner value');
    assert.equal(point.power, 90);
    const writes = sim.writes().map(({ function: fn, address, value }) => ({ fn, address, value }));
    assert.deepEqual(writes, [
      { fn: 6, address: 0, value: 90 },
      { fn: 5, address: 2, value: false },
    ]);
    assert.ok(sim.writes().every((w) => Number.isInteger(w.time) && Math.abs(w.time - Date.now()) < 60000));
  });
});
