// Signing in against the hosted service, in chromium: the gate, sign-up,
// staying signed in, signing out and the wrong-password text.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { enterApp, openApp, saveScreenshot } from './brimvale.js';
import { latestMail, startStack } from './cloud.js';

describe('sign-in', () => {
  let stack;
  let app;
  let cloud;
  let browser;

  before(async () => {
    stack = await startStack();
    ({ app, cloud, browser } = stack);
  });
  after(() => stack?.stop());

  it('first start shows sign-in; sign-up with a name enters; reload stays; sign-out returns', async () => {
    const { context, page } = await openApp(browser, app, { cloud });
    await page.getByRole('button', { name: 'Log in' }).waitFor();
    assert.equal(await page.getByRole('navigation').count(), 0);
    await saveScreenshot(page, 'signin');
    await page.getByRole('button', { name: 'Sign up' }).click();
    await saveScreenshot(page, 'signup');
    await page.getByRole('button', { name: 'Log in' }).click();

    const { email } = await enterApp(page, { name: 'Seo-yeon Park' });
    const badge = page.getByRole('button', { name: 'Seo-yeon Park' });
    assert.equal(await badge.textContent(), 'S');

    await page.reload();
    await page.getByRole('button', { name: 'Seo-yeon Park' }).waitFor();

    await badge.click();
    assert.equal(await page.getByRole('button', { name: 'Settings' }).getAttribute('aria-current'), 'page');
    await page.getByRole('button', { name: 'Log out' }).click();
    await page.getByRole('button', { name: 'Log in' }).waitFor();
    assert.equal(await page.getByRole('navigation').count(), 0);
    // Signed out for good: a reload keeps the gate shut.
    await page.reload();
    await page.getByRole('button', { name: 'Log in' }).waitFor();
    assert.ok(email.endsWith('@example.com'));
    await context.close();
  });

  it('a wrong password shows the credentials text under the filled-in fields', async () => {
    const { context, page } = await openApp(browser, app, { cloud });
    const { email } = await enterApp(page);
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.getByLabel('Email', { exact: true }).fill(email);
    await page.getByLabel('Password', { exact: true }).fill('wrong-password');
    await page.getByRole('button', { name: 'Log in' }).click();
    await page.getByText('Invalid email or password').waitFor();
    assert.equal(await page.getByLabel('Email', { exact: true }).inputValue(), email);
    await saveScreenshot(page, 'signin-wrong-password');

    await page.getByLabel('Password', { exact: true }).fill('secret1');
    assert.equal(await page.getByText('Invalid email or password').count(), 0, 'typing clears the error');
    await page.getByRole('button', { name: 'Log in' }).click();
    await page.getByRole('navigation').waitFor();
    await context.close();
  });

  it('a reset request confirms by address, and the link opens the new-password form', async () => {
    const { context, page } = await openApp(browser, app, { cloud });
    const { email } = await enterApp(page);
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.getByRole('button', { name: 'Forgot password?' }).click();
    await page.getByLabel('Email', { exact: true }).fill(email);
    await page.getByRole('button', { name: 'Send reset email' }).click();
    await page.getByText(`We sent a password reset link to ${email}.`).waitFor();
    await saveScreenshot(page, 'reset-sent');

    const mail = latestMail(cloud.outbox);
    const link = /https?:\/\/\S+\/auth\/v1\/verify\?\S+/.exec(mail?.text ?? mail?.body ?? JSON.stringify(mail))?.[0];
    assert.ok(link, 'the mail carries the verify link');
    await page.goto(link.replace(/^http:\/\/127\.0\.0\.1:\d+/, 'http://127.0.0.1:54321'));
    await page.getByRole('heading', { name: '새 비밀번호 설정' }).waitFor();
    await saveScreenshot(page, 'new-password');
    await page.getByLabel('새 비밀번호').fill('secret1');
    await page.getByLabel('비밀번호 확인').fill('secret1');
    await page.getByRole('button', { name: '비밀번호 변경' }).click();
    await page.getByText('New password must be different from the current one').waitFor();
    await page.getByLabel('새 비밀번호').fill('secret2');
    await page.getByLabel('비밀번호 확인').fill('secret2');
    await page.getByRole('button', { name: '비밀번호 변경' }).click();
    await page.getByRole('navigation').waitFor();
    await context.close();
  });
});
