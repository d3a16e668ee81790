import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { cn } from '../controls/cn';
import { failureText } from '../bindings/failure';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import type { ProfileRecord } from '../model/profileRecord';
import { useListPreferencesStore } from '../stores/listPreferencesStore';
import { useProfileStore } from '../stores/profileStore';
import { CreateProfileDialog } from './CreateProfileDialog';
import { Modal } from '../controls/Modal';
import { buttonClass, inputClass } from './formStyles';
import { createProfileWithTriggers, deleteProfile, loadProfileCurvePoints, toggleFavorite } from './profileOperations';
import {
  filterProfiles,
  pageOf,
  PROFILE_COLUMNS,
  sortProfiles,
  visibleColumnsFrom,
  type ProfileColumn,
} from './profileListRows';
import { kilogramsToDisplay } from '../model/units';
import { formatRoundedClock } from '../model/timeText';
import { Pager } from './Pager';
import { RowMenu } from './RowMenu';
import { useLocalRoasters, roasterLabel } from './useLocalRoasters';
import { useProfiles } from './useProfiles';
import { useProfileSync } from './useProfileSync';

const DATE_COLUMNS: ProfileColumn[] = ['createdAt', 'updatedAt', 'syncedAt'];
// Pixel widths of the fixed columns; the name takes what is left, but never
// less than NAME_MIN_WIDTH: with many columns on, the table scrolls sideways
// instead of squeezing the names away.
const COLUMN_WIDTH: Record<ProfileColumn, number | undefined> = {
  name: undefined,
  duration: 112,
  startWeight: 112,
  expectedWeightLoss: 112,
  triggerCount: 128,
  roaster: 112,
  creator: 96,
  createdAt: 144,
  updatedAt: 144,
  syncedAt: 144,
};
const NAME_MIN_WIDTH = 120;
// The check box, favourite and menu columns.
const EDGE_COLUMNS_WIDTH = 40 + 40 + 48;

const DATE_OPTIONS: Intl.DateTimeFormatOptions = { year: 'numeric', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' };

// Dates read in the interface's language, not the system's.
function formatDate(text: string, language: string): string {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : date.toLocaleString(language, DATE_OPTIONS);
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (char) => `&#${char.charCodeAt(0)};`);
}

export function ProfileList() {
  const { t, i18n } = useTranslation();
  const { profiles } = useProfiles();
  const roasters = useLocalRoasters();
  const unit = useGeneralSettingsStore((state) => state.weightUnit);
  const searchQuery = useProfileStore((state) => state.searchQuery);
  const setSearchQuery = useProfileStore((state) => state.setSearchQuery);
  const sortColumn = useProfileStore((state) => state.sortColumn) as ProfileColumn | null;
  const sortDirection = useProfileStore((state) => state.sortDirection);
  const setSort = useProfileStore((state) => state.setSort);
  // Column and page-size choices are kept with the other list preferences.
  const storedColumns = useListPreferencesStore((state) => state.profileList.visibleColumns);
  const setVisibleColumns = useListPreferencesStore((state) => state.setProfileColumns);
  const pageSize = useListPreferencesStore((state) => state.profileList.pageSize);
  const setPageSize = useListPreferencesStore((state) => state.setProfilePageSize);
  const setEditingProfile = useProfileStore((state) => state.setEditingProfile);
  const columns = visibleColumnsFrom(storedColumns);
  const { syncing, message: syncMessage, runSync } = useProfileSync();

  const [page, setPage] = useState(1);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [toDelete, setToDelete] = useState<ProfileRecord | null>(null);
  const [bulkOpen, setBulkOpen] = useState(false);
  const [bulkBusy, setBulkBusy] = useState(false);
  const [createOpen, setCreateOpen] = useState(false);
  const [columnsOpen, setColumnsOpen] = useState(false);
  const columnsPanel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!columnsOpen) return;
    const close = (event: MouseEvent) => {
      if (!columnsPanel.current?.contains(event.target as Node)) setColumnsOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [columnsOpen]);

  const rows = useMemo(() => sortProfiles(filterProfiles(profiles, searchQuery), sortColumn, sortDirection), [profiles, searchQuery, sortColumn, sortDirection]);
  const shown = pageOf(rows, page, pageSize);

  const open = async (profile: ProfileRecord) => {
    try {
      setEditingProfile((await loadProfileCurvePoints(profile.id)) ?? profile);
    } catch (error) {
      console.warn('[ProfileList] open failed:', failureText(error));
      setEditingProfile(profile);
    }
  };
  const duplicate = async (profile: ProfileRecord) => {
    try {
      const source = (await loadProfileCurvePoints(profile.id)) ?? profile;
      const { id: _id, createdAt: _created, updatedAt: _updated, ...fields } = source;
      await createProfileWithTriggers({ ...fields, name: `${source.name} ${t('profile:copy')}` }, source.id);
    } catch (error) {
      console.warn('[ProfileList] duplicate failed:', failureText(error));
    }
  };
  const confirmDelete = async () => {
    if (!toDelete) return;
    try {
      await deleteProfile(toDelete.id);
      setToDelete(null);
    } catch (error) {
      console.warn('[ProfileList] delete failed:', failureText(error));
    }
  };
  const confirmBulkDelete = async () => {
    setBulkBusy(true);
    try {
      for (const id of selected) await deleteProfile(id);
      setSelected(new Set());
      setBulkOpen(false);
    } catch (error) {
      console.warn('[ProfileList] bulk delete failed:', failureText(error));
    } finally {
      setBulkBusy(false);
    }
  };
  const sortBy = (column: ProfileColumn) => {
    setSort(column, sortColumn === column && sortDirection === 'desc' ? 'asc' : 'desc');
    setPage(1);
  };
  const cell = (profile: ProfileRecord, column: ProfileColumn) => {
    switch (column) {
      case 'name':
        return (
          <span className="flex items-center gap-2">
            <span className="truncate">{profile.name}</span>
            {profile.isAiGenerated && <span className="rounded bg-accent/20 px-1.5 text-xs text-accent">{'AI'}</span>}
          </span>
        );
      case 'duration':
        return formatRoundedClock(profile.totalTime);
      case 'startWeight':
        return profile.startWeight ? `${kilogramsToDisplay(profile.startWeight, unit).toFixed(2)} ${unit}` : '';
      case 'expectedWeightLoss':
        return profile.expectedWeightLoss === undefined ? '' : `${profile.expectedWeightLoss.toFixed(1)}%`;
      case 'triggerCount':
        return profile.curvePoints.length;
      case 'roaster':
        return roasterLabel(roasters, profile.roasterId);
      case 'creator':
        return profile.beanId ?? '';
      case 'createdAt':
        return formatDate(profile.createdAt, i18n.language);
      case 'updatedAt':
      case 'syncedAt':
        return formatDate(profile.updatedAt, i18n.language);
    }
  };
  const pageIds = shown.rows.map((profile) => profile.id);
  const allOnPage = pageIds.length > 0 && pageIds.every((id) => selected.has(id));

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3 p-6">
      <div className="flex items-center justify-between gap-3">
        <div className="flex min-w-0 items-center gap-3">
          <h1 className="text-xl font-semibold">{t('profile:title')}</h1>
          {syncMessage && (
            <p role={syncMessage.kind === 'error' ? 'alert' : 'status'} className={cn('min-w-0 text-sm break-words', syncMessage.kind === 'error' ? 'text-status-error' : 'text-status-connected')}>
              {syncMessage.text}
            </p>
          )}
        </div>
        <div className="flex shrink-0 items-center gap-2">
          <button type="button" className={buttonClass.secondary} disabled={syncing} onClick={() => void runSync()}>
            {syncing && <span className="mr-1.5 inline-block size-3 animate-spin rounded-full border-2 border-current border-t-transparent align-[-1px]" aria-hidden="true" />}
            {syncing ? t('profile:sync.syncing') : t('profile:sync.button')}
          </button>
          {selected.size > 0 && (
            <button type="button" className={buttonClass.danger} onClick={() => setBulkOpen(true)}>
              {t('profile:bulkDelete.button', { count: selected.size })}
            </button>
          )}
          <button type="button" className={buttonClass.primary} onClick={() => setCreateOpen(true)}>
            {t('profile:newProfile')}
          </button>
        </div>
      </div>
      <div className="flex items-center gap-2">
        <input
          className={cn(inputClass, 'max-w-sm')}
          placeholder={t('profile:searchPlaceholder')}
          value={searchQuery}
          onChange={(event) => {
            setSearchQuery(event.target.value);
            setPage(1);
          }}
        />
        {searchQuery !== '' && (
          <button type="button" className={buttonClass.ghost} onClick={() => setSearchQuery('')}>
            {t('profile:clearSearch')}
          </button>
        )}
        <div ref={columnsPanel} className="relative ml-auto">
          <button type="button" className={buttonClass.secondary} onClick={() => setColumnsOpen(!columnsOpen)}>
            {t('profile:columnToggle.button')}
          </button>
          {columnsOpen && (
            <div className="absolute right-0 z-30 mt-1 w-56 rounded-lg border border-border bg-surface p-3 shadow-lg">
              <div className="mb-2 flex items-center justify-between text-sm">
                <span className="font-medium">{t('profile:columnToggle.title')}</span>
                <span className="flex gap-1">
                  <button type="button" className={buttonClass.ghost} onClick={() => setVisibleColumns([...PROFILE_COLUMNS])}>
                    {t('profile:columnToggle.all')}
                  </button>
                  <button type="button" className={buttonClass.ghost} onClick={() => setVisibleColumns([])}>
                    {t('profile:columnToggle.none')}
                  </button>
                </span>
              </div>
              {PROFILE_COLUMNS.map((column) => (
                <label key={column} className="flex items-center gap-2 py-0.5 text-sm">
                  <input
                    type="checkbox"
                    checked={columns.includes(column)}
                    onChange={() => setVisibleColumns(columns.includes(column) ? columns.filter((key) => key !== column) : PROFILE_COLUMNS.filter((key) => key === column || columns.includes(key)))}
                  />
                  {t(`profile:columns.${column}`)}
                </label>
              ))}
            </div>
          )}
        </div>
      </div>
      <div className="min-h-0 overflow-x-auto rounded-lg border border-border bg-surface">
        <table
          className="w-full table-fixed text-left text-sm"
          style={{ minWidth: EDGE_COLUMNS_WIDTH + columns.reduce((sum, column) => sum + (COLUMN_WIDTH[column] ?? NAME_MIN_WIDTH), 0) }}
        >
          <thead className="text-text-secondary">
            <tr className="border-b border-border">
              <th className="w-10 px-3 py-2">
                <input
                  type="checkbox"
                  aria-label={t('profile:selectPage')}
                  checked={allOnPage}
                  onChange={() => setSelected(allOnPage ? new Set([...selected].filter((id) => !pageIds.includes(id))) : new Set([...selected, ...pageIds]))}
                />
              </th>
              <th className="w-10 px-1 py-2" />
              {columns.map((column) => (
                <th key={column} className="px-2 py-2 font-medium" style={{ width: COLUMN_WIDTH[column] }}>
                  <button type="button" className="flex max-w-full items-center gap-1 text-left hover:text-text-primary" onClick={() => sortBy(column)}>
                    <span>{t(`profile:columns.${column}`)}</span>
                    <span className="shrink-0 text-[10px] leading-none">
                      <span className={sortColumn === column && sortDirection === 'asc' ? 'text-accent' : 'text-text-muted'}>{'▲'}</span>
                      <span className={sortColumn === column && sortDirection === 'desc' ? 'text-accent' : 'text-text-muted'}>{'▼'}</span>
                    </span>
                  </button>
                </th>
              ))}
              <th className="w-12 px-2 py-2" />
            </tr>
          </thead>
          <tbody>
            {shown.rows.map((profile) => (
              <tr key={profile.id} className="cursor-pointer border-b border-border last:border-0 hover:bg-surface-hover" onClick={() => void open(profile)}>
                <td className="px-3 py-2" onClick={(event) => event.stopPropagation()}>
                  <input
                    type="checkbox"
                    aria-label={profile.name}
                    checked={selected.has(profile.id)}
                    onChange={() => {
                      const next = new Set(selected);
                      if (!next.delete(profile.id)) next.add(profile.id);
                      setSelected(next);
                    }}
                  />
                </td>
                <td className="px-1 py-2">
                  <button
                    type="button"
                    className="text-base text-status-warning"
                    title={profile.isFavorite ? t('profile:unfavorite') : t('profile:favorite')}
                    aria-label={profile.isFavorite ? t('profile:unfavorite') : t('profile:favorite')}
                    onClick={(event) => {
                      event.stopPropagation();
                      toggleFavorite(profile.id).catch((error) => console.warn('[ProfileList] favourite failed:', failureText(error)));
                    }}
                  >
                    {profile.isFavorite ? '★' : '☆'}
                  </button>
                </td>
                {columns.map((column) => (
                  <td key={column} className={cn('px-2 py-2', DATE_COLUMNS.includes(column) ? 'text-xs leading-tight' : 'truncate')}>
                    {cell(profile, column)}
                  </td>
                ))}
                <td className="px-2 py-2">
                  <RowMenu
                    label={t('profile:rowMenu')}
                    items={[
                      { label: t('common:edit'), onSelect: () => void open(profile) },
                      { label: t('common:duplicate'), onSelect: () => void duplicate(profile) },
                      { label: t('common:delete'), onSelect: () => setToDelete(profile), danger: true },
                    ]}
                  />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        {shown.rows.length === 0 && (
          <p className="px-4 py-8 text-center text-text-secondary">{searchQuery.trim() !== '' ? t('profile:noResults') : t('profile:empty')}</p>
        )}
      </div>
      <div className="flex items-center justify-between text-sm text-text-secondary">
        <span>{t('profile:pagination.showing', { start: shown.start, end: shown.end, total: shown.total })}</span>
        <Pager page={shown.page} pages={shown.pages} pageSize={pageSize} onPage={setPage} onPageSize={setPageSize} />
      </div>
      {createOpen && (
        <CreateProfileDialog
          roasters={roasters}
          onClose={() => setCreateOpen(false)}
          onCreated={(profile) => {
            setCreateOpen(false);
            setEditingProfile(profile);
          }}
        />
      )}
      {toDelete && (
        <Modal
          title={t('profile:delete.title')}
          onClose={() => setToDelete(null)}
          actions={
            <>
              <button type="button" className={buttonClass.secondary} onClick={() => setToDelete(null)}>
                {t('common:cancel')}
              </button>
              <button type="button" className={buttonClass.danger} onClick={() => void confirmDelete()}>
                {t('common:delete')}
              </button>
            </>
          }
        >
          <p dangerouslySetInnerHTML={{ __html: t('profile:delete.confirm', { name: escapeHtml(toDelete.name) }) }} />
        </Modal>
      )}
      {bulkOpen && (
        <Modal
          title={t('profile:bulkDelete.title')}
          onClose={() => !bulkBusy && setBulkOpen(false)}
          actions={
            <>
              <button type="button" className={buttonClass.secondary} disabled={bulkBusy} onClick={() => setBulkOpen(false)}>
                {t('common:cancel')}
              </button>
              <button type="button" className={buttonClass.danger} disabled={bulkBusy} onClick={() => void confirmBulkDelete()}>
                {bulkBusy ? t('profile:bulkDelete.deleting') : t('profile:bulkDelete.confirmButton', { count: selected.size })}
              </button>
            </>
          }
        >
          <p dangerouslySetInnerHTML={{ __html: t('profile:bulkDelete.confirm', { count: selected.size }) }} />
        </Modal>
      )}
    </div>
  );
}
