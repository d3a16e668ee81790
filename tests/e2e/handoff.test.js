// A running roast passed from one device to another of the same account:
// device A records from the roaster simulator and offers the roast, device B
// takes it over and continues on A's time base from A's broadcasts, A
// monitors until it saves. The real executables, the hosted service, the
// simulator and Chromium; the hand-over screens are photographed in English
// and Korean.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchChromium, saveScreenshot } from './brimvale.js';
import { nodeClient, signedUpClient, startCloud } from './cloud.js';
import { connectSimulator, recordUntilCharged, startTwoDevices, stopAndSave, until } from './devices.js';
import { startSimulator } from './simulator.js';

// A hand-over control or banner lies inside the window, none of its texts is
// cut, and it does not run into the record button.
async function assertWhole(page, locator, what) {
  const box = await locator.boundingBox();
  assert.ok(box, `${what} shown`);
  const view = page.viewportSize();
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= view.width + 1 && box.y + box.height <= view.height + 1, `${what} inside the window`);
  const cut = await locator.evaluate((el) => [el, ...el.querySelectorAll('*')].filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent));
  assert.deepEqual(cut, [], `${what}: texts cut`);
  const record = page.getByTestId('record-button');
  if ((await record.count()) === 0) return;
  const r = await record.boundingBox();
  const apart = box.x + box.width <= r.x + 1 || r.x + r.width <= box.x + 1 || box.y + box.height <= r.y + 1 || r.y + r.height <= box.y + 1;
  assert.ok(apart, `${what} clear of the record button`);
}

// [timestamp, bt, …] rows of a stored recording.
async function storedPoints(dev, id) {
  const [row] = await dev.query('SELECT data_points_json, events_json FROM roast_sessions WHERE id = ?1', [id]);
  assert.ok(row, `a stored roast ${id}`);
  return { points: JSON.parse(row.data_points_json), events: JSON.parse(row.events_json) };
}

describe('live hand-over of a running roast', () => {
  let cloud;
  let sim;
  let browser;
  let a;
  let b;
  let account;
  let owner;
  let sessionId;
  const liveRow = async () => (await owner.from('live_roast_sessions').select('session_id,status').order('created_at', { ascending: false }).limit(1)).data?.[0];

  before(async () => {
    [cloud, sim] = await Promise.all([startCloud(), startSimulator({ timeScale: 4 })]);
    browser = await launchChromium();
    ({ a, b, account } = await startTwoDevices(browser, cloud, { settings: { startDelaySeconds: 2, liveHandoffEnabled: true } }));
    owner = nodeClient(cloud);
    const { error } = await owner.auth.signInWithPassword({ email: account.email, password: account.password });
    if (error) throw error;
    await connectSimulator(a, sim);
  });
  after(async () => {
    owner?.realtime.disconnect();
    await browser?.close();
    await Promise.all([a?.app.stop(), b?.app.stop(), sim?.stop(), cloud?.stop()]);
  });

  it('offers the running roast from A and shows the request on B', async () => {
    await recordUntilCharged(a, sim);
    await a.page.waitForTimeout(2000);
    await a.page.getByRole('button', { name: 'Handoff', exact: true }).click();
    const confirm = a.page.getByRole('dialog', { name: 'Handoff to Another Device' });
    await confirm.getByText('This device will switch to monitoring mode.', { exact: false }).waitFor();
    await saveScreenshot(a.page, 'handoff-confirm');
    await confirm.getByRole('button', { name: 'Handoff', exact: true }).click();
    await a.page.getByText('Waiting for acceptance...').waitFor();
    await assertWhole(a.page, a.page.getByText('Waiting for acceptance...').locator('..'), 'the waiting control');
    await saveScreenshot(a.page, 'handoff-waiting');

    const offered = await until(liveRow, 'the offer row');
    sessionId = offered.session_id;
    const request = b.page.getByRole('alert').filter({ hasText: 'Roasting Handoff Request' });
    await request.waitFor({ timeout: 20000 });
    assert.match(await request.textContent(), /\| \d\d:\d\d elapsed \| BT: —°C/);
    await assertWhole(b.page, request, 'the request banner');
    await saveScreenshot(b.page, 'handoff-request');
    // Still pending: A waits for the answer and keeps recording.
    await a.page.getByText('Waiting for acceptance...').waitFor();
    assert.equal((await liveRow()).status, 'handoff_pending');
  });

  it('keeps another account out of the offer and its channel', async () => {
    const stranger = await signedUpClient(cloud, { tag: 'stranger' });
    const rows = await stranger.client.from('live_roast_sessions').select('*');
    assert.deepEqual(rows.data, []);
    const channel = stranger.client.channel(`live-session:${sessionId}`);
    const refused = await new Promise((resolve) => channel.subscribe((status, error) => status !== 'CLOSED' && resolve(`${status}${error ? `: ${error.message}` : ''}`)));
    assert.equal(refused, 'CHANNEL_ERROR: unauthorized');
    await stranger.client.removeAllChannels();
    const faked = await stranger.client.from('live_roast_sessions').update({ status: 'completed' }).eq('session_id', sessionId);
    assert.equal(faked.error, null);
    assert.equal((await liveRow()).status, 'handoff_pending', 'the owner\'s row is untouched');
    stranger.client.realtime.disconnect();
  });

  it('continues the roast on B from A\'s points and time base while A monitors', async () => {
    await b.page.getByRole('button', { name: 'Accept & Continue Roasting' }).click();
    await a.page.getByRole('status').filter({ hasText: 'Monitoring — Roasting on' }).waitFor({ timeout: 10000 });
    await until(async () => (await liveRow()).status === 'handed_off', 'the handed_off row');
    await b.rail('Roasting').click();
    await b.record().filter({ hasText: 'Stop' }).waitFor();
    // A keeps recording and broadcasting while it monitors; B detects the
    // turning point from those points as A does.
    await a.page.locator('button[data-event="tp"]').filter({ hasText: '°' }).waitFor({ timeout: 60000 });
    await b.page.locator('button[data-event="tp"]').filter({ hasText: '°' }).waitFor({ timeout: 5000 });
    await assertWhole(a.page, a.page.getByText('Monitoring — Roasting on').first(), 'the monitoring control');
    await assertWhole(a.page, a.page.getByRole('status').filter({ hasText: 'Monitoring — Roasting on' }), 'the monitoring banner');
    await saveScreenshot(a.page, 'handoff-monitoring');
    await saveScreenshot(b.page, 'handoff-receiving');
    await switchLanguage(a, 'Settings', 'General', '한국어');
    await a.rail('로스팅').click();
    await a.page.getByRole('status').filter({ hasText: '모니터링 중' }).waitFor();
    await assertWhole(a.page, a.page.getByText('모니터링 중').first(), 'the monitoring control in Korean');
    await saveScreenshot(a.page, 'handoff-monitoring-ko');
    await switchLanguage(a, '설정', '일반', 'English');
    await a.rail('Roasting').click();
    // An event whose bean temperature the other side did not read (a BT
    // dropout while ET leads detection) comes over without it and stays
    // missing: B shows a dash, never 0°. Second crack, which neither device
    // detects with the default switches; pressing it again removes it.
    const sent = owner.channel(`live-session:${sessionId}`);
    await new Promise((resolve) => sent.subscribe((status) => status === 'SUBSCRIBED' && resolve()));
    await sent.send({ type: 'broadcast', event: 'roast_event', payload: { id: 'sc-without-bt', type: 'sc_start', time: 200, bt: null, et: 231, auto: true } });
    const sc = b.page.locator('button[data-event="sc_start"]');
    await sc.filter({ hasText: /^SC-?\d+:\d\d—A$/ }).waitFor({ timeout: 10000 });
    await saveScreenshot(b.page, 'event-bar-missing-bt');
    await switchLanguage(b, 'Settings', 'General', '한국어');
    await b.rail('로스팅').click();
    await sc.filter({ hasText: /^2차-?\d+:\d\d—A$/ }).waitFor();
    await saveScreenshot(b.page, 'event-bar-missing-bt-ko');
    await switchLanguage(b, '설정', '일반', 'English');
    await b.rail('Roasting').click();
    await sc.click();
    await sc.filter({ hasText: /^SC—$/ }).waitFor();
    await owner.removeChannel(sent);
    // Both clocks count from the same CHARGE.
    const clock = (dev) => dev.page.getByTestId('gauge-panel').getByText(/^\d\d:\d\d$/).first().textContent();
    const seconds = (text) => Number(text.slice(0, 2)) * 60 + Number(text.slice(3));
    const [onAClock, onBClock] = await Promise.all([clock(a), clock(b)]);
    assert.ok(Math.abs(seconds(onAClock) - seconds(onBClock)) <= 2, `clocks ${onAClock} and ${onBClock}`);

    await stopAndSave(a, { notes: 'saved on A' });
    // The save ends the offer: the row is completed and A records normally again.
    await until(async () => (await liveRow()).status === 'completed', 'the completed row');
    assert.equal(await a.page.getByText('Monitoring — Roasting on').count(), 0);
    await stopAndSave(b, { notes: 'saved on B' });

    const onA = await storedPoints(a, sessionId);
    const onB = await storedPoints(b, sessionId);
    assert.ok(onA.points.length > 20, `points on A: ${onA.points.length}`);
    // B holds A's recording as A recorded it: same times, same readings, no gap.
    assert.ok(onB.points.length >= onA.points.length - 8, `B ${onB.points.length} of A's ${onA.points.length} points`);
    assert.deepEqual(onB.points, onA.points.slice(0, onB.points.length));
    const times = (events) => Object.fromEntries(events.map((e) => [e.type, e.time]));
    const [eventsOnA, eventsOnB] = [times(onA.events), times(onB.events)];
    assert.deepEqual(Object.keys(eventsOnB).sort(), Object.keys(eventsOnA).sort());
    // CHARGE came with the hand-over, TP was detected on each device from the same points.
    for (const type of ['charge', 'tp']) assert.equal(eventsOnB[type], eventsOnA[type], type);
  });

  it('offers again in Korean; refusing on B returns A to plain recording', async () => {
    for (const dev of [a, b]) await switchLanguage(dev, 'Settings', 'General', '한국어');
    await a.rail('로스팅').click();
    await a.record().click();
    await a.record().click();
    const offer = a.page.getByRole('button', { name: '넘기기', exact: true });
    await offer.waitFor({ timeout: 15000 });
    await assertWhole(a.page, offer, 'the hand-over button');
    await saveScreenshot(a.page, 'handoff-button-ko');
    await offer.click();
    const confirm = a.page.getByRole('dialog', { name: '다른 기기로 넘기기' });
    await confirm.waitFor();
    await saveScreenshot(a.page, 'handoff-confirm-ko');
    await confirm.getByRole('button', { name: '넘기기', exact: true }).click();
    await a.page.getByText('수락을 기다리는 중...').waitFor();
    await assertWhole(a.page, a.page.getByText('수락을 기다리는 중...').locator('..'), 'the waiting control in Korean');
    await saveScreenshot(a.page, 'handoff-waiting-ko');
    const request = b.page.getByRole('alert').filter({ hasText: '로스팅 이어하기 요청' });
    await request.waitFor({ timeout: 20000 });
    await assertWhole(b.page, request, 'the request banner in Korean');
    await saveScreenshot(b.page, 'handoff-request-ko');
    const offered = await liveRow();
    assert.notEqual(offered.session_id, sessionId);

    await request.getByRole('button', { name: '거절' }).click();
    await request.waitFor({ state: 'detached' });
    await offer.waitFor({ timeout: 10000 });
    assert.equal(await a.page.getByText('수락을 기다리는 중...').count(), 0);
    assert.equal((await liveRow()).status, 'handoff_pending', 'a refusal leaves the row as it is');
  });

  it('withdraws a request left unanswered on B once A stops waiting for it', async () => {
    // After a refusal B listens again only when its operator switches the feature off and on.
    await b.rail('설정').click();
    await b.page.locator('aside').getByRole('button', { name: '고급', exact: true }).click();
    const feature = b.page.getByRole('switch', { name: '실시간 로스팅 이어하기' });
    await feature.click();
    await feature.click();

    await a.page.getByRole('button', { name: '넘기기', exact: true }).click();
    await a.page.getByRole('dialog', { name: '다른 기기로 넘기기' }).getByRole('button', { name: '넘기기', exact: true }).click();
    const waiting = a.page.getByText('수락을 기다리는 중...');
    await waiting.waitFor();
    const request = b.page.getByRole('alert').filter({ hasText: '로스팅 이어하기 요청' });
    await request.waitFor({ timeout: 20000 });
    // Nobody answers: A gives up after its wait, and B's request goes away with it.
    await waiting.waitFor({ state: 'detached', timeout: 40000 });
    await a.page.getByRole('button', { name: '넘기기', exact: true }).waitFor();
    assert.equal((await liveRow()).status, 'completed');
    await request.waitFor({ state: 'detached', timeout: 10000 });
  });
});

async function switchLanguage(dev, settings, general, language) {
  await dev.rail(settings).click();
  await dev.page.locator('aside').getByRole('button', { name: general, exact: true }).click();
  await dev.page.getByRole('button', { name: language, exact: true }).click();
}
