// Roasting never waits for the hosted service: a start with the service
// stopped and a session kept from yesterday enters the application and
// records a roast, and a service that accepts and never answers still lets
// the roaster connect within seconds. The real executable, the service, the
// roaster simulator and Chromium; the stalling service is a bare TCP server.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { after, before, describe, it } from 'node:test';
import { enterApp, launchChromium, saveScreenshot, startBrimvale } from './brimvale.js';
import { routeCloud, startCloud } from './cloud.js';
import { connectSimulator, device, recordUntilCharged, stopAndSave, until } from './devices.js';
import { startSimulator } from './simulator.js';

const VIEWPORT = { width: 1024, height: 768 };

// Accepts every connection and never answers.
async function startStallingServer() {
  const sockets = new Set();
  const server = createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    stop: () => {
      for (const socket of sockets) socket.destroy();
      return new Promise((done) => server.close(done));
    },
  };
}

// The kept session as a day-old one: its access token expired long ago, so
// the client wants the service before it trusts it.
const ageKeptSession = (page) =>
  page.evaluate(() => {
    const key = Object.keys(localStorage).find((name) => /^sb-.*-auth-token$/.test(name));
    const session = JSON.parse(localStorage.getItem(key));
    session.expires_at = Math.floor(Date.now() / 1000) - 86400;
    localStorage.setItem(key, JSON.stringify(session));
  });

describe('a slow or unreachable service', () => {
  let cloud;
  let stalling;
  let app;
  let sim;
  let browser;
  let page;
  let dev;
  // Where the page's service calls go; tests point it elsewhere.
  const target = {};

  before(async () => {
    [cloud, stalling, app, sim] = await Promise.all([startCloud(), startStallingServer(), startBrimvale(), startSimulator({ timeScale: 8 })]);
    target.url = cloud.url;
    browser = await launchChromium();
    const context = await browser.newContext({ viewport: VIEWPORT, locale: 'en-US' });
    await routeCloud(context, target, { realtime: false });
    page = await context.newPage();
    await page.goto(app.url);
    await enterApp(page, { name: 'Offline Roaster' });
    dev = device(app, page);
    await dev.applySettings({ startDelaySeconds: 2, autoSaveSession: false });
    await connectSimulator(dev, sim);
  });
  after(async () => {
    await browser?.close();
    await Promise.all([app?.stop(), sim?.stop(), cloud?.stop(), stalling?.stop()]);
  });

  const connected = (timeout) => page.locator('[role=status][title="Connected"]').waitFor({ timeout });

  it('stalled: the roaster connects within 5 s and the operator stays signed in', async () => {
    await ageKeptSession(page);
    target.url = stalling.url;
    await page.reload();
    await connected(5000);
    await page.getByRole('button', { name: 'Offline Roaster' }).waitFor({ timeout: 5000 });
    await saveScreenshot(page, 'offline-stalled-service-connected');
  });

  it('stopped, with a day-old kept session: enters within seconds and records a roast from the simulator', async () => {
    await ageKeptSession(page);
    await cloud.stop();
    target.url = cloud.url;
    await page.reload();
    await page.getByRole('button', { name: 'Offline Roaster' }).waitFor({ timeout: 10000 });
    await connected(10000);
    await recordUntilCharged(dev, sim);
    await saveScreenshot(page, 'offline-recording');
    await stopAndSave(dev, { notes: 'Roasted without the service' });
    const [saved] = await until(
      () => dev.query("SELECT operator, data_points_json FROM roast_sessions WHERE notes = 'Roasted without the service'"),
      'the saved roast',
    );
    assert.equal(saved.operator, 'Offline Roaster');
    assert.ok(JSON.parse(saved.data_points_json).length > 0, 'the roast has points');
  });
});
