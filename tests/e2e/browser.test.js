// The page served by brimvale --browser in headless chromium: the bridge
// reaches the back end, commands answer and events arrive.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { fixture, launchChromium, startBrimvale } from './brimvale.js';

describe('brimvale --browser in chromium', () => {
  let app;
  let browser;

  before(async () => {
    app = await startBrimvale();
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  async function openPage() {
    const page = await browser.newPage();
    await page.goto(app.url);
    await page.waitForFunction(() => window.brimvale !== undefined);
    return page;
  }

  it('prints exactly one line: its address with a fresh 256-bit token', () => {
    assert.deepEqual(app.lines, [`Brimvale is running at ${app.url}`]);
    assert.match(app.token, /^[0-9a-f]{64}$/);
  });

  it('loads the page, moves the token out of the address bar and answers a command', async () => {
    const page = await openPage();
    assert.equal(await page.title(), 'Brimvale');
    assert.equal(page.url(), `http://127.0.0.1:${app.port}/`);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('brimvale-token')), app.token);

    const status = await page.evaluate(() => window.brimvale.invoke('ai_model_status'));
    assert.equal(typeof status, 'object');
    assert.ok(status !== null);
    // The splash fades out and is removed once the interface has rendered.
    await page.waitForSelector('#splash', { state: 'detached', timeout: 5000 });
    await page.close();
  });

  it('calls commands through the bridge and receives the events they cause', async () => {
    const page = await openPage();
    const result = await page.evaluate(async (path) => {
      const bridge = window.brimvale;
      const ports = await bridge.invoke('serial_list_ports');
      const points = [];
      let firstPoint;
      const arrived = new Promise((resolve) => (firstPoint = resolve));
      const unlisten = await bridge.listen('roasting:data', (envelope) => {
        points.push(envelope);
        firstPoint();
      });
      const loaded = await bridge.invoke('replay_start', { request: { path, speed: 50 } });
      await arrived;
      await bridge.invoke('replay_stop');
      unlisten();
      let failure;
      try {
        await bridge.invoke('replay_start', { request: { path: `${path}.missing`, speed: 1 } });
      } catch (error) {
        failure = error;
      }
      return { ports, loaded, first: points[0], failure };
    }, fixture('short_roast.alog'));

    assert.deepEqual(result.ports, []);
    assert.equal(result.loaded.success, true);
    assert.equal(result.loaded.pointCount, 6);
    assert.equal(result.first.event, 'roasting:data');
    assert.equal(typeof result.first.id, 'number');
    assert.equal(result.first.payload.bt, 180);
    assert.equal(typeof result.failure, 'string');
    await page.close();
  });

  it('hands back-end events to the page as they arrive', async () => {
    const page = await openPage();
    const envelope = await page.evaluate(async () => {
      let arrived;
      const received = new Promise((resolve) => (arrived = resolve));
      const unlisten = await window.brimvale.listen('roasting:status', arrived);
      await window.brimvale.invoke('plugin:event|emit', {
        event: 'roasting:status',
        payload: { status: 'error', message: 'S7 e2e' },
      });
      const first = await received;
      unlisten();
      return first;
    });
    assert.equal(envelope.event, 'roasting:status');
    assert.deepEqual(envelope.payload, { status: 'error', message: 'S7 e2e' });
    await page.close();
  });

  it('stands in for file and confirm dialogs with the browser’s own prompts', async () => {
    const page = await openPage();
    page.on('dialog', (dialog) => (dialog.type() === 'prompt' ? dialog.accept('/tmp/roast.alog') : dialog.accept()));
    const answers = await page.evaluate(async () => ({
      open: await window.brimvale.invoke('plugin:dialog|open', { options: { title: 'Artisan Log' } }),
      confirm: await window.brimvale.invoke('plugin:dialog|confirm', { message: 'Quit?', title: 'Quit' }),
    }));
    assert.deepEqual(answers, { open: '/tmp/roast.alog', confirm: true });
    await page.close();
  });

  it('serves one page at a time: a newer page ends the older one', async () => {
    const older = await openPage();
    await older.evaluate(() => window.brimvale.invoke('serial_list_ports'));
    const newer = await openPage();
    await newer.evaluate(() => window.brimvale.invoke('serial_list_ports'));
    const olderFailure = await older.evaluate(async () => {
      // The close frame may still be on its way.
      for (let i = 0; i < 50; i++) {
        try {
          await window.brimvale.invoke('serial_list_ports');
        } catch (error) {
          return error.message;
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      return 'still connected';
    });
    assert.match(olderFailure, /closed \(code 4000\): another page took over/);
    assert.deepEqual(await newer.evaluate(() => window.brimvale.invoke('serial_list_ports')), []);
    await older.close();
    await newer.close();
  });
});
