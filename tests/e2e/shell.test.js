// The interface's frame in chromium against brimvale --browser and the
// hosted service: the rail and its views, the language and theme choices,
// toasts, and a screenshot of every view.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { enterApp, openApp, saveScreenshot } from './brimvale.js';
import { startStack } from './cloud.js';

const RAIL = ['Roasting', 'Batch History', 'Profiles', 'Settings'];

describe('interface shell', () => {
  let stack;
  let app;
  let cloud;
  let browser;

  before(async () => {
    stack = await startStack();
    ({ app, cloud, browser } = stack);
  });
  after(() => stack?.stop());

  const railTitles = (page) =>
    page.locator('nav button[aria-label]').evaluateAll((buttons) =>
      buttons.filter((button) => button.closest('nav > div:nth-child(2)')).map((button) => button.getAttribute('title')),
    );
  const heading = (page) => page.getByRole('heading', { level: 1 }).first().textContent();
  const signedIn = async () => {
    const opened = await openApp(browser, app, { cloud });
    await enterApp(opened.page);
    return opened;
  };

  it('starts from the executable with the rail, and the rail switches views', async () => {
    const { context, page } = await signedIn();
    assert.deepEqual(await railTitles(page), RAIL);
    assert.equal(await page.getByRole('button', { name: 'Roasting' }).getAttribute('aria-current'), 'page');
    assert.equal(await page.getByTitle('Disconnected').count(), 1);

    for (const title of RAIL) {
      await page.getByRole('button', { name: title }).click();
      assert.equal(await page.getByRole('button', { name: title }).getAttribute('aria-current'), 'page');
      await page.mouse.move(640, 400);
      await saveScreenshot(page, `view-${title.toLowerCase().replace(/ /g, '-')}`);
    }
    assert.equal(await page.locator('aside').count(), 1, 'settings shows its section panel');

    for (const [id, title] of [
      ['beans', 'Beans'],
      ['ai', 'AI Assistant'],
    ]) {
      await page.evaluate((view) => window.dispatchEvent(new CustomEvent('app:navigate', { detail: view })), id);
      assert.equal(await heading(page), title);
      assert.equal(await page.locator('nav button[aria-current="page"]').count(), 0);
      await saveScreenshot(page, `view-${id}`);
    }
    await context.close();
  });

  it('shows Korean rail titles once Korean is chosen, also after a reload', async () => {
    const { context, page } = await signedIn();
    await page.evaluate(() => localStorage.setItem('brimvale-language', 'ko'));
    await page.reload();
    await page.getByRole('button', { name: '로스팅' }).waitFor();
    assert.deepEqual(await railTitles(page), ['로스팅', '배치 기록', '프로파일', '설정']);
    await page.reload();
    await page.getByRole('button', { name: '로스팅' }).waitFor();
    assert.deepEqual(await railTitles(page), ['로스팅', '배치 기록', '프로파일', '설정']);
    await saveScreenshot(page, 'view-roasting-ko');
    await context.close();
  });

  it('applies the light theme from the general settings and keeps it in the database row', async () => {
    const { context, page } = await signedIn();
    assert.equal(await page.evaluate(() => document.documentElement.className), 'dark');
    await page.evaluate(() => {
      const entry = { state: { themeMode: 'light', updatedAt: new Date().toISOString() }, version: 0 };
      localStorage.setItem('brimvale-general-settings', JSON.stringify(entry));
    });
    await page.reload();
    await page.waitForFunction(() => document.documentElement.classList.contains('light'));
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(background, 'rgb(243, 244, 246)');
    // The store was newer than the row, so the row now holds the choice.
    await page.waitForFunction(async () => {
      const rows = await window.brimvale.invoke('db_query', {
        request: { sql: "SELECT theme_mode FROM general_settings WHERE id = 'local'", params: [] },
      });
      return rows[0]?.theme_mode === 'light';
    });
    await page.getByRole('navigation').waitFor();
    await saveScreenshot(page, 'view-roasting-light');

    // A page with empty storage takes the row's theme instead of overwriting it.
    const fresh = await openApp(browser, app, { cloud });
    await fresh.page.waitForFunction(() => document.documentElement.classList.contains('light'));
    await fresh.context.close();
    await context.close();
  });

  it('shows a toast that goes by itself', async () => {
    const { context, page } = await signedIn();
    // Ctrl+B asks for a background log; a path that does not exist ends in an error toast.
    page.on('dialog', (dialog) => dialog.accept('/nonexistent/roast.alog'));
    await page.keyboard.press('Control+b');
    const toast = page.getByRole('alert');
    await toast.waitFor({ timeout: 5000 });
    assert.match(await toast.textContent(), /Failed to import reference file/);
    assert.equal(await page.getByLabel('Notifications').count(), 1);
    await page.waitForTimeout(300);
    await saveScreenshot(page, 'toast-error');
    await toast.waitFor({ state: 'detached', timeout: 10000 });
    assert.equal(await page.getByLabel('Notifications').count(), 0);
    await context.close();
  });
});
