// Search, order and paging of the profile list.

import { appLocale } from '../i18n/locale';
import type { ProfileRecord } from '../model/profileRecord';

export const PROFILE_COLUMNS = [
  'name',
  'duration',
  'startWeight',
  'expectedWeightLoss',
  'triggerCount',
  'roaster',
  'creator',
  'createdAt',
  'updatedAt',
  'syncedAt',
] as const;
export type ProfileColumn = (typeof PROFILE_COLUMNS)[number];
export const DEFAULT_PROFILE_COLUMNS: ProfileColumn[] = ['name', 'duration', 'roaster', 'createdAt', 'updatedAt', 'syncedAt'];
export const PAGE_SIZES = [10, 25, 50, 100] as const;

/** A stored column list without the keys this version does not know; the defaults when none is stored. */
export function visibleColumnsFrom(stored: unknown): ProfileColumn[] {
  if (!Array.isArray(stored)) return DEFAULT_PROFILE_COLUMNS;
  return stored.filter((key): key is ProfileColumn => (PROFILE_COLUMNS as readonly string[]).includes(key as string));
}

export function filterProfiles(profiles: ProfileRecord[], query: string): ProfileRecord[] {
  const needle = query.trim().toLowerCase();
  if (needle === '') return profiles;
  return profiles.filter((profile) =>
    [profile.name, profile.description, profile.roasterId ?? ''].some((text) => text.toLowerCase().includes(needle)),
  );
}

export function sortValue(profile: ProfileRecord, column: ProfileColumn): string | number {
  switch (column) {
    case 'name':
      return profile.name;
    case 'duration':
      return profile.totalTime;
    case 'startWeight':
      return profile.startWeight ?? 0;
    case 'expectedWeightLoss':
      return profile.expectedWeightLoss ?? 0;
    case 'triggerCount':
      return profile.curvePoints.length;
    case 'roaster':
      return profile.roasterId ?? '';
    case 'creator':
      return profile.beanId ?? '';
    case 'createdAt':
      return profile.createdAt;
    case 'updatedAt':
    case 'syncedAt':
      return profile.updatedAt;
  }
}

/** Favourites first; within each group by the sort column when one is chosen. */
export function sortProfiles(profiles: ProfileRecord[], column: ProfileColumn | null, direction: 'asc' | 'desc'): ProfileRecord[] {
  const sign = direction === 'asc' ? 1 : -1;
  const locale = appLocale();
  return [...profiles].sort((a, b) => {
    if (a.isFavorite !== b.isFavorite) return a.isFavorite ? -1 : 1;
    if (!column) return 0;
    const left = sortValue(a, column);
    const right = sortValue(b, column);
    const order = typeof left === 'number' && typeof right === 'number' ? left - right : String(left).localeCompare(String(right), locale);
    return order * sign;
  });
}

export interface ProfilePage {
  rows: ProfileRecord[];
  page: number;
  pages: number;
  start: number;
  end: number;
  total: number;
}

/** One page (numbered from 1); a page past the end shows the last one. */
export function pageOf(rows: ProfileRecord[], page: number, pageSize: number): ProfilePage {
  const pages = Math.max(1, Math.ceil(rows.length / pageSize));
  const current = Math.min(Math.max(1, page), pages);
  const from = (current - 1) * pageSize;
  const shown = rows.slice(from, from + pageSize);
  return { rows: shown, page: current, pages, start: rows.length === 0 ? 0 : from + 1, end: from + shown.length, total: rows.length };
}
