import { describe, expect, it } from 'vitest';
import { filterBatches, formatListDate, pageOf, sortBatches, togglePageSelection, visibleColumns, type BatchRow } from './batchList';

const row = (id: string, extra: Partial<BatchRow> = {}): BatchRow => ({
  id,
  startTime: '2026-03-05T10:00:00Z',
  createdAt: `2026-03-0${id}T10:00:00Z`,
  updatedAt: '2026-03-05T10:00:00Z',
  ...extra,
});

const rows = [
  row('1', { name: 'Kenya AA', roastingTime: 600 }),
  row('2', { beanName: 'Ethiopia', roasterModel: 'R5' }),
  row('3', { name: 'Brazil', roastingTime: 540, startTime: '2026-04-01T09:00:00Z' }),
];

describe('batch list', () => {
  it.each([
    ['kenya', ['1']],
    ['ETHIO', ['2']],
    ['r5', ['2']],
    ['2026-04', ['3']],
    ['', ['1', '2', '3']],
  ])('search %j finds %j', (search, ids) => {
    expect(filterBatches(rows, search).map((r) => r.id)).toEqual(ids);
  });

  it('sorts numbers numerically with a missing duration as 0, and dates descending by default key', () => {
    expect(sortBatches(rows, 'duration', false).map((r) => r.id)).toEqual(['2', '3', '1']);
    expect(sortBatches(rows, 'createdDate', true).map((r) => r.id)).toEqual(['3', '2', '1']);
  });

  it('pages and clamps to the last page', () => {
    const many = Array.from({ length: 53 }, (_, i) => i);
    expect(pageOf(many, 3, 25)).toMatchObject({ page: 3, pageCount: 3, from: 51, to: 53, total: 53 });
    expect(pageOf(many, 9, 25).page).toBe(3);
    expect(pageOf([], 1, 25)).toMatchObject({ page: 1, pageCount: 1, from: 0, to: 0 });
  });

  it('drops unknown stored column keys and keeps the table order', () => {
    expect(visibleColumns(['syncTime', 'gone', 'name'])).toEqual(['name', 'syncTime']);
    expect(visibleColumns(null)).toContain('duration');
    expect(visibleColumns(null)).not.toContain('operator');
  });

  it.each([
    ['2026-03-05T10:07:00Z', 'en-US'],
    ['2026-03-05T10:07:00Z', 'ko'],
    ['2026-12-31T23:59:00Z', 'ko'],
  ])('shows %s as the %s local date with the abbreviated month', (text, locale) => {
    const expected = new Date(text).toLocaleString(locale, { year: 'numeric', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
    expect(formatListDate(text, locale)).toBe(expected);
  });

  it('keeps a text that is no date as it is', () => {
    expect([formatListDate('', 'en-US'), formatListDate('yesterday', 'en-US')]).toEqual(['', 'yesterday']);
  });

  it.each([
    ['selects the page and keeps rows chosen on other pages', ['a', 'x'], ['x', 'a', 'b']],
    ['clears only the page when all of it is selected', ['a', 'b', 'x'], ['x']],
  ])('the header check box %s', (_case, before, after) => {
    const next = togglePageSelection(new Set(before), ['a', 'b']);
    expect([...next].sort()).toEqual([...after].sort());
  });
});
