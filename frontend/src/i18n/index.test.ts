// @vitest-environment happy-dom
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { i18n as I18n } from 'i18next';

function setBrowserLanguages(list: string[]) {
  Object.defineProperty(window.navigator, 'languages', { value: list, configurable: true });
  Object.defineProperty(window.navigator, 'language', { value: list[0], configurable: true });
}

let i18n: I18n;

beforeAll(async () => {
  // The layer detects the language when it is first imported.
  localStorage.clear();
  setBrowserLanguages(['ko-KR', 'en-US']);
  i18n = (await import('./index')).default;
});

describe('language at start', () => {
  it('starts from the browser language when nothing is stored, and stores it', () => {
    expect(i18n.language).toBe('ko-KR');
    expect(localStorage.getItem('brimvale-language')).toBe('ko-KR');
    // A regional code falls back to its base language's table.
    expect(i18n.t('common:cancel')).toBe('취소');
    expect(i18n.t('roaster:registerMap.addChannel')).toBe('채널 추가');
    // Korean counts have one form only.
    expect(i18n.t('trigger:tab.count', { count: 1 })).toBe('자동화 1개');
  });
});

describe('language choice', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    { stored: 'ja', browser: ['ko-KR'], language: 'ja' },
    { stored: null, browser: ['zh-CN', 'en'], language: 'zh-CN' },
    { stored: 'fr', browser: ['ko-KR'], language: 'fr' },
    { stored: null, browser: ['C'], language: 'en' },
  ])('stored $stored with browser $browser gives $language', async ({ stored, browser, language }) => {
    if (stored) localStorage.setItem('brimvale-language', stored);
    setBrowserLanguages(browser);
    await i18n.changeLanguage();
    expect(i18n.language).toBe(language);
    expect(localStorage.getItem('brimvale-language')).toBe(language);
  });

  it('shows English for a language without tables', async () => {
    await i18n.changeLanguage('fr');
    expect(i18n.t('common:quitConfirm')).toBe('Are you sure you want to quit?');
    expect(i18n.t('cancel')).toBe('Cancel');
  });

  it.each([
    { chosen: 'ko-KR', lang: 'ko' },
    { chosen: 'ja', lang: 'ja' },
    { chosen: 'fr', lang: 'en' },
    { chosen: 'en', lang: 'en' },
  ])('marks the page as $lang when $chosen is chosen', async ({ chosen, lang }) => {
    await i18n.changeLanguage(chosen);
    expect(document.documentElement.lang).toBe(lang);
  });

  it('remembers a language the operator picks', async () => {
    await i18n.changeLanguage('ja');
    expect(localStorage.getItem('brimvale-language')).toBe('ja');
  });
});

describe('lookup', () => {
  beforeAll(() => i18n.changeLanguage('en'));

  it('finds keys of the default namespace, of a prefixed namespace and of the ns option', () => {
    expect(i18n.t('quit')).toBe('Quit');
    expect(i18n.t('nav:batch')).toBe('Batch History');
    expect(i18n.t('group.machine', { ns: 'command' })).toBe('Machine');
  });

  it('shows the default text, else the key, for a key no table holds', () => {
    expect(i18n.t('roaster:registerMap.addChannel', { defaultValue: 'Add channel' })).toBe('Add channel');
    expect(i18n.t('roaster:registerMap.addChannel')).toBe('registerMap.addChannel');
  });

  it('inserts values unescaped and leaves a placeholder without value as written', () => {
    expect(i18n.t('error:pushFailed', { name: '<b>', message: 'a & b' })).toBe('Push failed (<b>): a & b');
    expect(i18n.t('auth:resetLinkSent')).toBe('We sent a password reset link to {{email}}.');
  });

  it.each([
    [1, '1 automation'],
    [2, '2 automations'],
    [0, '0 automations'],
  ])('counts %i automation(s)', (count, text) => {
    expect(i18n.t('trigger:tab.count', { count })).toBe(text);
  });
});

describe('a desktop under the POSIX locale', () => {
  it('gives formatting code a valid locale, also libraries that read the page language at load', async () => {
    vi.resetModules();
    localStorage.clear();
    setBrowserLanguages(['C']);
    await import('./index');
    const { appLocale } = await import('./locale');
    expect(() => new Intl.NumberFormat(navigator.language)).not.toThrow();
    expect(Intl.getCanonicalLocales(appLocale())).toEqual(['en']);
    await expect(import('uplot')).resolves.toBeDefined();
  });
});
