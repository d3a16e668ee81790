import i18n, { type Resource, type ResourceLanguage } from 'i18next';
import LanguageDetector from 'i18next-browser-languagedetector';
import { initReactI18next } from 'react-i18next';

/** The interface languages, in the order the language choice lists them. */
export const languages = [
  { code: 'en', name: 'English' },
  { code: 'ko', name: '한국어' },
  { code: 'ja', name: '日本語' },
  { code: 'zh', name: '中文' },
] as const;

export type LanguageCode = (typeof languages)[number]['code'];

export const namespaces = [
  'common',
  'nav',
  'auth',
  'validation',
  'error',
  'roaster',
  'settings',
  'chart',
  'profile',
  'roasting',
  'trigger',
  'export',
  'admin',
  'reference',
  'command',
  'batch',
  'handoff',
] as const;

export type Namespace = (typeof namespaces)[number];

export const LANGUAGE_STORAGE_KEY = 'brimvale-language';

// The tables are bundled with the page so that the first render already has
// every text; nothing is fetched at run time.
const tableFiles = import.meta.glob<ResourceLanguage[string]>('./locales/*/*.json', {
  eager: true,
  import: 'default',
});

function buildResources(): Resource {
  const resources: Resource = {};
  for (const [path, table] of Object.entries(tableFiles)) {
    const match = /\.\/locales\/([^/]+)\/([^/]+)\.json$/.exec(path);
    if (!match) continue;
    const [, language, namespace] = match;
    resources[language] ??= {};
    resources[language][namespace] = table;
  }
  return resources;
}

/** A BCP 47-shaped tag such as "ko" or "zh-Hant-TW". */
export function isLanguageTag(text: string): boolean {
  return /^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$/.test(text);
}

// A desktop under the POSIX locale makes the web view report the language
// "C", which no Intl constructor takes: a library that formats with the page
// language while loading (the chart's number format does) would throw before
// the first render. The page then reports English, what it shows.
if (typeof navigator !== 'undefined' && !isLanguageTag(navigator.language ?? '')) {
  Object.defineProperty(navigator, 'language', { value: 'en-US', configurable: true });
  Object.defineProperty(navigator, 'languages', { value: ['en-US'], configurable: true });
}

// The page's language follows the texts shown (English for a language
// without tables), so that line breaking and glyph choice match them. Logic
// tests load the tables without a page.
i18n.on('languageChanged', () => {
  if (typeof document === 'undefined') return;
  document.documentElement.lang = i18n.resolvedLanguage ?? 'en';
});

void i18n
  .use(LanguageDetector)
  .use(initReactI18next)
  .init({
    resources: buildResources(),
    // Synchronous start: the first render must already be translated.
    initAsync: false,
    fallbackLng: 'en',
    ns: [...namespaces],
    defaultNS: 'common',
    detection: {
      order: ['localStorage', 'navigator'],
      lookupLocalStorage: LANGUAGE_STORAGE_KEY,
      caches: ['localStorage'],
      // A desktop started under a POSIX locale reports "C", which is no
      // language tag at all: the plural rules would throw on it.
      convertDetectedLanguage: (language: string) => (isLanguageTag(language) ? language : 'en'),
    },
    // React renders texts as plain text; the few screens that show a text as
    // markup escape the values they insert themselves.
    interpolation: { escapeValue: false },
  });

export default i18n;
