// Search, sort and paging of the roast list, apart from the table that shows it.
import { appLocale } from '../i18n/locale';
import type { RoastSession } from '../model/roastSession';

export type BatchRow = Pick<
  RoastSession,
  | 'id'
  | 'name'
  | 'startTime'
  | 'roastingTime'
  | 'beanName'
  | 'profileName'
  | 'roasterName'
  | 'roasterModel'
  | 'chargeWeight'
  | 'dropWeight'
  | 'weightLossAmount'
  | 'weightLoss'
  | 'operator'
  | 'createdAt'
  | 'updatedAt'
  | 'syncedAt'
>;

export const BATCH_COLUMNS = [
  { key: 'name', label: 'name', defaultShown: true },
  { key: 'duration', label: 'duration', defaultShown: true },
  { key: 'beanType', label: 'beanType', defaultShown: true },
  { key: 'profile', label: 'connectedProfile', defaultShown: true },
  { key: 'roasterModel', label: 'roasterModel', defaultShown: true },
  { key: 'startWeight', label: 'startWeight', defaultShown: false },
  { key: 'endWeight', label: 'endWeight', defaultShown: false },
  { key: 'weightLoss', label: 'weightLoss', defaultShown: false },
  { key: 'weightLossRate', label: 'weightLossRate', defaultShown: false },
  { key: 'operator', label: 'operator', defaultShown: false },
  { key: 'createdDate', label: 'createdDate', defaultShown: true },
  { key: 'updatedDate', label: 'updatedDate', defaultShown: true },
  { key: 'syncTime', label: 'syncTime', defaultShown: true },
] as const;

export type BatchColumnKey = (typeof BATCH_COLUMNS)[number]['key'];
export const PAGE_SIZES = [10, 25, 50, 100] as const;

// Stored column lists keep the table's order; keys that no longer exist are dropped.
export function visibleColumns(stored: readonly string[] | null | undefined): BatchColumnKey[] {
  if (!stored) return BATCH_COLUMNS.filter((c) => c.defaultShown).map((c) => c.key);
  return BATCH_COLUMNS.filter((c) => stored.includes(c.key)).map((c) => c.key);
}

// One formatter per language: toLocaleString builds a new one for every cell.
const dateFormats = new Map<string, Intl.DateTimeFormat>();
function dateFormat(locale = appLocale()): Intl.DateTimeFormat {
  const key = locale;
  let format = dateFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { year: 'numeric', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
    dateFormats.set(key, format);
  }
  return format;
}

// Local date and time as the list shows it; a text that is no date stays as it is.
export function formatListDate(text: string, locale?: string): string {
  const date = new Date(text);
  if (text === '' || Number.isNaN(date.getTime())) return text;
  return dateFormat(locale).format(date);
}

export function displayName(row: BatchRow, locale?: string): string {
  return row.name ? row.name : formatListDate(row.startTime, locale);
}

export function sortValue(row: BatchRow, key: BatchColumnKey): string | number {
  switch (key) {
    case 'name':
      return row.name ?? '';
    case 'duration':
      return row.roastingTime ?? 0;
    case 'beanType':
      return row.beanName ?? '';
    case 'profile':
      return row.profileName ?? '';
    case 'roasterModel':
      return row.roasterName ?? row.roasterModel ?? '';
    case 'startWeight':
      return row.chargeWeight ?? 0;
    case 'endWeight':
      return row.dropWeight ?? 0;
    case 'weightLoss':
      return row.weightLossAmount ?? 0;
    case 'weightLossRate':
      return row.weightLoss ?? 0;
    case 'operator':
      return row.operator ?? '';
    case 'createdDate':
      return row.createdAt;
    case 'updatedDate':
      return row.updatedAt;
    case 'syncTime':
      return row.syncedAt ?? '';
  }
}

export function filterBatches<R extends BatchRow>(rows: readonly R[], search: string, locale?: string): R[] {
  const needle = search.trim().toLowerCase();
  if (needle === '') return [...rows];
  return rows.filter((row) => {
    const texts = [displayName(row, locale), row.beanName, row.profileName, row.roasterName ?? row.roasterModel];
    return texts.some((t) => t?.toLowerCase().includes(needle)) || row.startTime.includes(search.trim());
  });
}

// One collator per language: localeCompare sets one up per call, which
// costs more than the rest of sorting thousands of roasts.
const collators = new Map<string, Intl.Collator>();
function collatorOf(locale: string): Intl.Collator {
  let collator = collators.get(locale);
  if (!collator) {
    collator = new Intl.Collator(locale);
    collators.set(locale, collator);
  }
  return collator;
}

export function sortBatches<R extends BatchRow>(rows: readonly R[], key: BatchColumnKey, descending: boolean): R[] {
  const collator = collatorOf(appLocale());
  const sorted = [...rows].sort((a, b) => {
    const x = sortValue(a, key);
    const y = sortValue(b, key);
    const order = typeof x === 'number' && typeof y === 'number' ? x - y : collator.compare(String(x), String(y));
    return descending ? -order : order;
  });
  return sorted;
}

export interface Page<R> {
  rows: R[];
  page: number;
  pageCount: number;
  from: number;
  to: number;
  total: number;
}

export function pageOf<R>(rows: readonly R[], page: number, pageSize: number): Page<R> {
  const total = rows.length;
  const pageCount = Math.max(1, Math.ceil(total / pageSize));
  const shown = Math.min(Math.max(1, page), pageCount);
  const start = (shown - 1) * pageSize;
  const slice = rows.slice(start, start + pageSize);
  return { rows: slice, page: shown, pageCount, from: total === 0 ? 0 : start + 1, to: start + slice.length, total };
}

/** The header check box: selects the page's rows, or clears them when all are selected; other pages keep their choice. */
export function togglePageSelection(selected: ReadonlySet<string>, pageIds: readonly string[]): Set<string> {
  const next = new Set(selected);
  const allOnPage = pageIds.length > 0 && pageIds.every((id) => selected.has(id));
  for (const id of pageIds) {
    if (allOnPage) next.delete(id);
    else next.add(id);
  }
  return next;
}
