import { describe, expect, it } from 'vitest';
import { languages, namespaces } from './index';

type Table = { [key: string]: string | Table };

const files = import.meta.glob<Table>('./locales/*/*.json', { eager: true, import: 'default' });

function flatten(table: Table, prefix = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(table)) {
    if (typeof value === 'string') out.set(prefix + key, value);
    else for (const [k, v] of flatten(value, `${prefix}${key}.`)) out.set(k, v);
  }
  return out;
}

function table(language: string, namespace: string): Map<string, string> {
  const file = files[`./locales/${language}/${namespace}.json`];
  return file ? flatten(file) : new Map();
}

const PLURAL = /_(zero|one|two|few|many|other)$/;

// The only keys one language has and English lacks: two Korean register-map
// labels whose screens show their own default text in the other languages.
const extras: Record<string, string[]> = {
  'ko/roaster': ['registerMap.addChannel', 'registerMap.removeChannel'],
};

/** The keys a language needs: English's, with plural forms by that language's own rules. */
function expectedKeys(language: string, english: Map<string, string>): Map<string, string> {
  const categories = new Intl.PluralRules(language).resolvedOptions().pluralCategories;
  const keys = new Map<string, string>();
  for (const [key] of english) {
    const plural = PLURAL.exec(key);
    if (!plural) {
      keys.set(key, key);
      continue;
    }
    const base = key.slice(0, plural.index);
    // Every form of a language is checked against English's most general form.
    for (const category of categories) keys.set(`${base}_${category}`, `${base}_other`);
  }
  return keys;
}

/** Placeholders and markup tags: what the caller fills in and what a screen renders. */
function tokens(text: string): string[] {
  return [...text.matchAll(/\{\{\s*[\w.]+\s*\}\}|<\/?\w+\s*\/?>/g)].map((m) => m[0].replace(/\s/g, '')).sort();
}

describe('translation tables', () => {
  it('exist for every language and namespace and hold only texts', () => {
    for (const { code } of languages) {
      for (const namespace of namespaces) {
        const entries = table(code, namespace);
        expect(entries.size, `${code}/${namespace}`).toBeGreaterThan(0);
        for (const [key, text] of entries) expect(text.trim(), `${code}/${namespace}:${key}`).not.toBe('');
      }
    }
  });

  it('hold no file outside the known languages and namespaces', () => {
    const known = new Set(
      languages.flatMap(({ code }) => namespaces.map((namespace) => `./locales/${code}/${namespace}.json`)),
    );
    expect(Object.keys(files).filter((path) => !known.has(path))).toEqual([]);
  });

  it('give English both plural forms wherever a text counts', () => {
    for (const namespace of namespaces) {
      const english = table('en', namespace);
      for (const key of english.keys()) {
        const plural = PLURAL.exec(key);
        if (!plural) continue;
        const base = key.slice(0, plural.index);
        expect(english.has(`${base}_one`) && english.has(`${base}_other`), `${namespace}:${base}`).toBe(true);
      }
    }
  });

  for (const { code } of languages.filter((language) => language.code !== 'en')) {
    describe(code, () => {
      it.each([...namespaces])('has exactly the English keys of %s', (namespace) => {
        const expected = [...expectedKeys(code, table('en', namespace)).keys()];
        const allowed = extras[`${code}/${namespace}`] ?? [];
        const actual = [...table(code, namespace).keys()].filter((key) => !allowed.includes(key));
        expect(actual.filter((key) => !expected.includes(key)), 'keys English lacks').toEqual([]);
        expect(expected.filter((key) => !actual.includes(key)), 'missing keys').toEqual([]);
      });

      it.each([...namespaces])('keeps the placeholders and markup of %s', (namespace) => {
        const english = table('en', namespace);
        const translated = table(code, namespace);
        for (const [key, englishKey] of expectedKeys(code, english)) {
          const text = translated.get(key);
          if (text === undefined) continue;
          expect(tokens(text), `${namespace}:${key}`).toEqual(tokens(english.get(englishKey)!));
        }
      });
    });
  }
});
