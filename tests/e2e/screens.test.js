// An operator's walk through the sign-in pages, the settings sections, the
// roaster form and list, the profile screens and the two preview views, in
// English and Korean at the smallest window (1024 × 768) and a larger one.
// Every screen is pictured (tests/e2e/artifacts/screens-*.png) and checked:
// nothing sticks out sideways, no text is cut inside its box, no text is a
// bare translation key, no Korean screen shows an English text of the tables,
// and every control has a name.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { openApp, repoRoot, saveScreenshot } from './brimvale.js';
import { latestMail, signedUpClient, startStack } from './cloud.js';

const SIZES = [
  ['1024', { width: 1024, height: 768 }],
  ['1440', { width: 1440, height: 900 }],
];
const PRESET = 'Brimvale Roaster Simulator (Modbus TCP)';
const SECTIONS = ['general', 'roasting', 'automation', 'chart', 'connections', 'advanced', 'export', 'account', 'developer'];

// The translation tables, flattened to "namespace:dotted.key" → text.
const locales = join(repoRoot, 'frontend/src/i18n/locales');
function loadTable(language) {
  const out = new Map();
  const walk = (prefix, node) => {
    for (const [key, value] of Object.entries(node)) {
      if (typeof value === 'string') out.set(`${prefix}${key}`, value);
      else walk(`${prefix}${key}.`, value);
    }
  };
  for (const file of readdirSync(join(locales, language))) {
    walk(`${file.replace(/\.json$/, '')}:`, JSON.parse(readFileSync(join(locales, language, file), 'utf8')));
  }
  return out;
}
const tables = { en: loadTable('en'), ko: loadTable('ko') };
const say = (language, key) => {
  const value = tables[language].get(key);
  assert.ok(value !== undefined, `no text for ${key}`);
  return value;
};

// English texts whose Korean differs: on a Korean screen they can only come
// from a text written into the code.
const englishOnly = (() => {
  const koreanValues = new Set(tables.ko.values());
  const out = new Set();
  for (const [key, english] of tables.en) {
    if (tables.ko.get(key) !== english && !koreanValues.has(english) && /[A-Za-z]{2}/.test(english)) out.add(english.trim());
  }
  return [...out];
})();

// What a missing text shows instead: "namespace:key", or a dotted key whose
// first part is a group of the tables ("form.port"); a host name is neither.
const keyShapes = (() => {
  const namespaces = new Set();
  const groups = new Set();
  for (const key of tables.en.keys()) {
    const [namespace, path] = key.split(':');
    namespaces.add(namespace);
    if (path.includes('.')) groups.add(path.split('.')[0]);
  }
  return { namespaces: [...namespaces], groups: [...groups] };
})();

// Runs in the page: the faults an operator would see on the current screen.
function findFaults({ englishOnly: english, checkEnglish, keyShapes: shapes }) {
  const faults = [];
  const englishSet = new Set(english);
  const namespaces = new Set(shapes.namespaces);
  const groups = new Set(shapes.groups);
  const keyLike = (text) => {
    const prefixed = /^([a-z]+):([A-Za-z][\w.]*)$/.exec(text);
    if (prefixed) return namespaces.has(prefixed[1]);
    const dotted = /^([a-z][A-Za-z0-9_]*)(\.[A-Za-z][A-Za-z0-9_]*)+$/.exec(text);
    return dotted !== null && groups.has(dotted[1]);
  };
  const width = window.innerWidth;
  const visible = (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && el.checkVisibility({ visibilityProperty: true, opacityProperty: false });
  };
  const describe = (el) => `${el.tagName.toLowerCase()} "${(el.textContent ?? '').trim().slice(0, 40)}"`;
  const clips = (el) => getComputedStyle(el).overflowX !== 'visible';
  const scrollsSideways = (el) => /(^|\s)overflow-(x-)?(auto|scroll)(\s|$)/.test(el.className?.baseVal ?? el.className ?? '');

  for (const el of document.body.querySelectorAll('*')) {
    if (!visible(el) || el.closest('[inert], [aria-hidden="true"], .u-over')) continue;
    const r = el.getBoundingClientRect();
    // Out of the window or out of the box that clips it, unless that box scrolls sideways on purpose.
    let box = el.parentElement;
    while (box && box !== document.body && !clips(box)) box = box.parentElement;
    const limit = box && box !== document.body ? Math.min(width, box.getBoundingClientRect().right) : width;
    const inSideScroller = box && box !== document.body && scrollsSideways(box);
    if (!inSideScroller && r.right > limit + 1) faults.push(`${describe(el)} sticks out to ${Math.round(r.right)} px (box ends at ${Math.round(limit)})`);
    // Text cut by its own box: ellipsis, a clipped box, or a button too narrow.
    const style = getComputedStyle(el);
    const hasText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '') || el.tagName === 'BUTTON';
    const cutting = style.textOverflow === 'ellipsis' || style.overflowX === 'hidden' || style.overflowX === 'clip' || el.tagName === 'BUTTON';
    if (hasText && cutting && !['INPUT', 'SELECT', 'TEXTAREA'].includes(el.tagName)) {
      // Whole pixels hide a text that overflows by less than one, which the ellipsis still cuts.
      const range = document.createRange();
      range.selectNodeContents(el);
      const textWidth = range.getBoundingClientRect().width;
      const room = r.width - ['paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth'].reduce((sum, side) => sum + parseFloat(style[side]), 0);
      if (el.scrollWidth > el.clientWidth + 1 || (style.textOverflow === 'ellipsis' && textWidth > room + 0.1)) {
        faults.push(`${describe(el)} is cut (${Math.ceil(textWidth)} px of text in ${Math.floor(room)} px)`);
      }
    }
    for (const attribute of ['placeholder', 'title', 'aria-label']) {
      const value = el.getAttribute(attribute)?.trim();
      if (!value) continue;
      if (keyLike(value)) faults.push(`${attribute} of ${describe(el)} is a key: ${value}`);
      if (checkEnglish && englishSet.has(value)) faults.push(`${attribute} of ${describe(el)} is English: ${value}`);
    }
  }
  if (document.documentElement.scrollWidth > width + 1) faults.push(`the page is ${document.documentElement.scrollWidth} px wide`);

  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent.trim();
    const parent = node.parentElement;
    if (!text || !parent || parent.closest('option, script, style, [aria-hidden="true"]') || !visible(parent)) continue;
    if (keyLike(text)) faults.push(`"${text}" is a key`);
    if (checkEnglish && englishSet.has(text)) faults.push(`"${text}" is English`);
  }

  // Controls are found by their visible text, their label or their title.
  const controls = 'button, a[href], input:not([type=hidden]), select, textarea, [role=button], [role=switch], [role=tab], [role=checkbox], [role=option], [role=menuitem]';
  for (const el of document.body.querySelectorAll(controls)) {
    if (!visible(el) || el.closest('[inert], [aria-hidden="true"]')) continue;
    const labelledBy = (el.getAttribute('aria-labelledby') ?? '')
      .split(/\s+/)
      .map((id) => document.getElementById(id)?.textContent ?? '')
      .join('');
    const labels = [...(el.labels ?? [])].map((label) => label.textContent).join('');
    const name = [labelledBy, el.getAttribute('aria-label'), labels, ['INPUT', 'SELECT', 'TEXTAREA'].includes(el.tagName) ? '' : el.textContent, el.getAttribute('title'), el.getAttribute('placeholder')]
      .map((part) => (part ?? '').trim())
      .find((part) => part !== '');
    // A label that replaces the visible words hides them from whoever finds the control by them.
    const shown = ['INPUT', 'SELECT', 'TEXTAREA'].includes(el.tagName) ? '' : (el.textContent ?? '').trim().replace(/\s+/g, ' ');
    const label = (labelledBy || el.getAttribute('aria-label') || '').trim();
    if (label && /\p{L}/u.test(shown) && !label.toLowerCase().includes(shown.toLowerCase())) {
      faults.push(`${el.tagName.toLowerCase()} showing "${shown.slice(0, 40)}" is named "${label.slice(0, 40)}"`);
    }
    if (!name) faults.push(`${el.tagName.toLowerCase()}${el.getAttribute('role') ? `[role=${el.getAttribute('role')}]` : ''} ${el.outerHTML.slice(0, 80)} has no name`);
  }
  return [...new Set(faults)];
}

describe('screens at 1024 × 768 and 1440 × 900 in English and Korean', () => {
  let stack;
  let app;
  let cloud;
  let browser;

  before(async () => {
    stack = await startStack();
    ({ app, cloud, browser } = stack);
  });
  after(() => stack?.stop());

  it('the checks find each kind of fault on a page made to show it', async () => {
    const context = await browser.newContext({ viewport: SIZES[0][1] });
    const page = await context.newPage();
    const cases = [
      ['<div style="width:1200px">wide</div>', /sticks out to 1200 px|the page is 1200 px wide/],
      ['<button style="width:40px;white-space:nowrap">A long button text</button>', /"A long button text" is cut/],
      ['<span style="display:block;width:50px;overflow:hidden;text-overflow:ellipsis;white-space:nowrap">A long label text</span>', /"A long label text" is cut/],
      ['<span id="c" style="display:block;overflow:hidden;text-overflow:ellipsis;white-space:nowrap">Just cut</span><script>const r = document.createRange(); r.selectNodeContents(c); c.style.width = `${r.getBoundingClientRect().width - 0.5}px`</script>', /"Just cut" is cut/],
      ['<div style="width:100px;overflow-y:auto"><div style="width:300px">inside</div></div>', /div "inside" sticks out/],
      ['<p>roaster:form.port</p>', /"roaster:form.port" is a key/],
      ['<p>form.port</p>', /"form.port" is a key/],
      ['<input placeholder="profile:create.roaster">', /placeholder of input "" is a key/],
      ['<p>Cancel</p>', /"Cancel" is English/],
      ['<button title="Cancel">x</button>', /title of button "x" is English/],
      ['<button></button>', /has no name/],
      ['<input>', /has no name/],
      ['<div role="switch" style="width:20px;height:10px"></div>', /has no name/],
      ['<button aria-label="Close">Save</button>', /showing "Save" is named "Close"/],
    ];
    for (const [html, fault] of cases) {
      await page.setContent(`<body style="margin:0">${html}</body>`);
      const found = await page.evaluate(findFaults, { englishOnly, checkEnglish: true, keyShapes });
      assert.ok(found.some((line) => fault.test(line)), `${html} gives ${JSON.stringify(found)}`);
    }
    // What must pass: a host name, a labelled field, a sideways scroller, Korean text.
    await page.setContent(`<body style="margin:0"><p>roaster.example.com</p><label>이름 <input></label>
      <div class="overflow-x-auto" style="width:100px;overflow-x:auto"><div style="width:300px">table</div></div>
      <button title="닫기">x</button><p>취소</p>
      <span style="display:block;width:200px;overflow:hidden;text-overflow:ellipsis;white-space:nowrap">Fits</span></body>`);
    assert.deepEqual(await page.evaluate(findFaults, { englishOnly, checkEnglish: true, keyShapes }), []);
    await context.close();
  });

  for (const language of ['en', 'ko']) {
    it(`every screen in ${language} fits, shows translated texts and names its controls`, async () => {
      const s = (key) => say(language, key);
      const account = await signedUpClient(cloud, { name: `Operator ${language}`, tag: `screens-${language}` });
      // The system stays English: the language is the operator's stored choice.
      const { context, page } = await openApp(browser, app, { cloud, viewport: SIZES[0][1], locale: 'en-US' });
      await page.evaluate((code) => localStorage.setItem('brimvale-language', code), language);
      await page.reload();
      await page.waitForFunction(() => window.brimvale !== undefined);

      const faults = [];
      const look = async (name, { fixedEnglish = false } = {}) => {
        for (const [label, size] of SIZES) {
          await page.setViewportSize(size);
          await page.waitForTimeout(150);
          await saveScreenshot(page, `screens-${name}-${language}-${label}`);
          const found = await page.evaluate(findFaults, { englishOnly, checkEnglish: language === 'ko' && !fixedEnglish, keyShapes });
          faults.push(...found.map((fault) => `${name} ${label}: ${fault}`));
        }
        await page.setViewportSize(SIZES[0][1]);
        // A long screen is pictured once more at its end, which the window does not show.
        const scrolled = await page.evaluate(() => {
          const main = document.querySelector('main');
          if (!main || main.scrollHeight <= main.clientHeight + 1) return false;
          main.scrollTop = main.scrollHeight;
          return true;
        });
        if (scrolled) {
          await page.waitForTimeout(100);
          await saveScreenshot(page, `screens-${name}-${language}-1024-end`);
          await page.evaluate(() => document.querySelector('main').scrollTo(0, 0));
        }
      };
      const button = (key, options = {}) => page.getByRole('button', { name: s(key), exact: true, ...options });
      const rail = (key) => page.getByRole('navigation').getByRole('button', { name: s(key), exact: true });
      const section = (id) => page.locator('aside').getByRole('button', { name: s(`settings:nav.${id}`), exact: true });

      // The sign-in pages.
      await button('auth:login').waitFor();
      await look('signin');
      await page.getByLabel(s('auth:email'), { exact: true }).fill(account.email);
      await page.getByLabel(s('auth:password'), { exact: true }).fill('wrong-password');
      await button('auth:login').click();
      await page.getByText(s('auth:invalidCredentials')).waitFor();
      await look('signin-error');
      await button('auth:signup').click();
      await look('signup');
      await page.getByLabel(s('auth:email'), { exact: true }).fill('abc');
      await page.getByLabel(s('auth:password'), { exact: true }).fill('secret1');
      await page.getByLabel(s('auth:confirmPassword'), { exact: true }).fill('secret1');
      await button('auth:signup').last().click();
      await page.getByText(s('validation:invalidEmail')).waitFor();
      await look('signup-error');
      await button('auth:login').click();
      await button('auth:forgotPassword').click();
      await look('reset');
      await page.getByLabel(s('auth:email'), { exact: true }).fill(account.email);
      await button('auth:sendResetEmail').click();
      await page.getByRole('heading', { name: s('auth:checkEmail') }).waitFor();
      await look('reset-sent');
      await button('auth:backToLogin').first().click();
      await page.getByLabel(s('auth:email'), { exact: true }).fill(account.email);
      await page.getByLabel(s('auth:password'), { exact: true }).fill(account.password);
      await button('auth:login').click();
      await page.getByRole('navigation').waitFor();

      // Every settings section; the user badge opens the account.
      await rail('nav:settings').click();
      for (const id of SECTIONS) {
        await section(id).click();
        await look(`settings-${id}`);
      }

      // The roaster form, empty and from a preset, then the list with the roaster active.
      await section('connections').click();
      await button('settings:connections.addNew').click();
      await look('roaster-form');
      await button('roaster:preset.placeholder').click();
      await look('roaster-form-presets');
      await page.getByRole('option', { name: PRESET }).click();
      await page.getByLabel(`${s('roaster:form.name')} *`).fill(`Simulator ${language}`);
      await look('roaster-form-filled');
      await page.getByRole('switch', { name: s('roaster:form.useWireless') }).click();
      await page.getByRole('switch', { name: s('roaster:form.useExternalAccess') }).click();
      await look('roaster-form-wireless');
      await page.getByRole('switch', { name: s('roaster:form.useWireless') }).click();
      await button('common:save').click();
      await page.getByRole('switch', { name: `Simulator ${language}` }).click();
      await page.getByRole('region', { name: s('settings:connections.activeRoaster') }).waitFor();
      await look('roaster-list');
      await page.getByRole('switch', { name: `Simulator ${language}` }).click();
      await page.getByRole('button', { name: new RegExp(`^Simulator ${language}`) }).click();
      await button('common:delete').click();
      await look('roaster-delete-confirm');
      await button('common:no').click();
      await button('common:cancel').click();

      // The profile list, the creation dialog, the editor's tabs and the trigger dialog.
      await rail('nav:profiles').click();
      await look('profile-list');
      await page.getByRole('button', { name: s('profile:newProfile') }).click();
      await look('profile-create');
      await page.getByLabel(`${s('profile:create.profileName')}`).fill(`Kenya ${language}`);
      await page.getByLabel(s('profile:create.roaster')).selectOption({ label: `Simulator ${language}` });
      await page.getByRole('dialog').getByRole('button', { name: s('profile:create.createProfile') }).click();
      await page.getByRole('tab', { name: s('profile:editor.tabs.details') }).waitFor();
      for (const tab of ['details', 'setpoints', 'events', 'roasts']) {
        await page.getByRole('tab', { name: s(`profile:editor.tabs.${tab}`) }).click();
        if (tab === 'setpoints') {
          // One point, its value open for typing.
          await page.locator('section button[aria-expanded]').first().click();
          await page.getByLabel(s('profile:setpointTable.value'), { exact: true }).last().fill('50');
          await page.getByLabel(s('profile:setpointTable.value'), { exact: true }).last().press('Enter');
          await page.getByRole('button', { name: /^50\b/ }).click();
        }
        if (tab === 'events') {
          // Time fields are named by what they time, not by their MM:SS hint.
          await page.getByRole('textbox', { name: s('profile:events.firstCrack'), exact: true }).waitFor({ timeout: 2000 });
          await page.getByRole('textbox', { name: s('profile:events.totalRoastDuration'), exact: true }).waitFor({ timeout: 2000 });
        }
        await look(`profile-${tab}`);
      }
      await page.getByRole('button', { name: `+ ${s('trigger:tab.addTrigger')}` }).click();
      await look('trigger-dialog');
      await page.getByRole('dialog').getByRole('button', { name: s('common:cancel') }).click();
      await button('profile:editor.back').click();
      await look('profile-list-filled');
      const year = String(new Date().getFullYear());
      const dates = await page.getByRole('cell').filter({ hasText: year }).allTextContents();
      assert.ok(dates.length > 0 && dates.every((date) => (language === 'ko' ? /년/.test(date) : /[A-Z][a-z]{2} /.test(date))), `dates in ${language}: ${dates}`);
      // Every column the operator can switch on, in the smallest window too.
      await button('profile:columnToggle.button').click();
      await button('profile:columnToggle.all').click();
      await look('profile-columns');
      await button('profile:columnToggle.button').click();
      await look('profile-list-all-columns');
      await page.getByRole('button', { name: s('profile:rowMenu') }).first().click();
      await look('profile-row-menu');
      await page.keyboard.press('Escape');

      // The two preview views, which hold fixed English texts.
      for (const view of ['beans', 'ai']) {
        await page.evaluate((id) => window.dispatchEvent(new CustomEvent('app:navigate', { detail: id })), view);
        await look(view, { fixedEnglish: true });
      }
      await context.close();
      assert.deepEqual(faults, []);
    });
  }

  it('the new-password page from a recovery link fits both window sizes', async () => {
    const account = await signedUpClient(cloud, { tag: 'screens-recovery' });
    const { context, page } = await openApp(browser, app, { cloud, viewport: SIZES[0][1] });
    await page.getByRole('button', { name: 'Forgot password?' }).click();
    await page.getByLabel('Email', { exact: true }).fill(account.email);
    await page.getByRole('button', { name: 'Send reset email' }).click();
    await page.getByRole('heading', { name: 'Check your email' }).waitFor();
    const link = /https?:\/\/\S+\/auth\/v1\/verify\?\S+/.exec(latestMail(cloud.outbox)?.text ?? '')?.[0];
    assert.ok(link, 'the mail carries the verify link');
    await page.goto(link.replace(/^http:\/\/127\.0\.0\.1:\d+/, 'http://127.0.0.1:54321'));
    await page.getByRole('heading', { name: '새 비밀번호 설정' }).waitFor();
    const faults = [];
    for (const [label, size] of SIZES) {
      await page.setViewportSize(size);
      await page.waitForTimeout(150);
      await saveScreenshot(page, `screens-new-password-${label}`);
      faults.push(...(await page.evaluate(findFaults, { englishOnly, checkEnglish: false, keyShapes })).map((fault) => `${label}: ${fault}`));
    }
    await context.close();
    assert.deepEqual(faults, []);
  });
});
