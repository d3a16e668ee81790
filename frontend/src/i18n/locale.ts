import i18n from 'i18next';

/** The locale for dates, numbers and sorting: the shown texts' language, never the engine's default. */
export function appLocale(): string {
  return i18n.resolvedLanguage ?? 'en';
}
