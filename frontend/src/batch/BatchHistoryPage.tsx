import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { buttonClass, Modal } from '../controls/Modal';
import { cn } from '../controls/cn';
import { formatClock } from '../model/timeText';
import { useListPreferencesStore } from '../stores/listPreferencesStore';
import { useSessionStore } from '../stores/sessionStore';
import { BatchDetail } from './BatchDetail';
import {
  BATCH_COLUMNS,
  PAGE_SIZES,
  displayName,
  filterBatches,
  formatListDate,
  pageOf,
  sortBatches,
  visibleColumns,
  type BatchColumnKey,
} from './batchList';
import type { RoastSession } from '../model/roastSession';
import { softDeleteSession } from '../cloud/sessionSync';
import { useBatches } from './useBatches';
import { useBatchSync } from './useBatchSync';

function cellText(session: RoastSession, key: BatchColumnKey, locale: string): string {
  const grams = (v: number | undefined) => (v ? `${v}g` : '');
  switch (key) {
    case 'name':
      return displayName(session, locale);
    case 'duration':
      return session.roastingTime !== undefined ? formatClock(session.roastingTime, true) : '';
    case 'beanType':
      return session.beanName ?? '';
    case 'profile':
      return session.profileName ?? '';
    case 'roasterModel':
      return session.roasterName ?? session.roasterModel ?? '';
    case 'startWeight':
      return grams(session.chargeWeight);
    case 'endWeight':
      return grams(session.dropWeight);
    case 'weightLoss':
      return grams(session.weightLossAmount);
    case 'weightLossRate':
      return session.weightLoss !== undefined ? `${session.weightLoss.toFixed(1)}%` : '';
    case 'operator':
      return session.operator ?? '';
    case 'createdDate':
      return formatListDate(session.createdAt, locale);
    case 'updatedDate':
      return formatListDate(session.updatedAt, locale);
    case 'syncTime':
      return session.syncedAt ? formatListDate(session.syncedAt, locale) : '';
  }
}

export function BatchHistoryPage() {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  const { sessions, selectedSession, isLoading, error, loadSessions, loadSessionDetail, selectSession } = useBatches();
  const removeSession = useSessionStore((s) => s.removeSession);
  const prefs = useListPreferencesStore((s) => s.batchList);
  const setBatchColumns = useListPreferencesStore((s) => s.setBatchColumns);
  const setBatchPageSize = useListPreferencesStore((s) => s.setBatchPageSize);
  const { syncing, message, runSync } = useBatchSync(sessions, loadSessions);

  const [search, setSearch] = useState('');
  const [sortKey, setSortKey] = useState<BatchColumnKey>('createdDate');
  const [descending, setDescending] = useState(true);
  const [page, setPage] = useState(1);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [chooserOpen, setChooserOpen] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [deleteError, setDeleteError] = useState<string | null>(null);

  const columns = visibleColumns(prefs.visibleColumns);
  const pageSize = prefs.pageSize;
  const rows = useMemo(
    () => sortBatches(filterBatches(sessions, search, locale), sortKey, descending),
    [sessions, search, locale, sortKey, descending],
  );
  const shown = pageOf(rows, page, pageSize);

  useEffect(() => setPage(1), [search, sortKey, descending, pageSize]);

  if (selectedSession) {
    return <BatchDetail session={selectedSession} onBack={() => selectSession(null)} loadDetail={loadSessionDetail} />;
  }

  const sortBy = (key: BatchColumnKey) => {
    if (key === sortKey) setDescending(!descending);
    else {
      setSortKey(key);
      setDescending(true);
    }
  };
  const toggleColumn = (key: BatchColumnKey) => {
    const next = columns.includes(key) ? columns.filter((c) => c !== key) : [...columns, key];
    setBatchColumns(BATCH_COLUMNS.map((c) => c.key).filter((k) => next.includes(k)));
  };
  const pageIds = shown.rows.map((r) => r.id);
  const allOnPage = pageIds.length > 0 && pageIds.every((id) => selected.has(id));
  const toggleRow = (id: string) => {
    const next = new Set(selected);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setSelected(next);
  };

  const deleteSelected = async () => {
    setConfirmOpen(false);
    let failed = 0;
    for (const id of selected) {
      try {
        await softDeleteSession(id);
        removeSession(id);
      } catch {
        failed += 1;
      }
    }
    setDeleteError(failed > 0 ? t('batch:deleteFailed', { count: failed }) : null);
    setSelected(new Set());
    await loadSessions();
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3 p-4">
      <header className="flex flex-wrap items-center gap-2">
        <div className="mr-auto min-w-0">
          <h1 className="text-xl font-semibold text-text-primary">{t('batch:title')}</h1>
          {message && (
            <p className={cn('truncate text-xs', message.isError ? 'text-status-error' : 'text-status-connected')}>{message.text}</p>
          )}
          {(error || deleteError) && <p className="truncate text-xs text-status-error">{deleteError ?? error}</p>}
        </div>
        <input
          type="search"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          placeholder={t('batch:search')}
          aria-label={t('batch:search')}
          className="w-48 rounded-md border border-border bg-input-bg px-2 py-1.5 text-sm text-text-primary"
        />
        <button type="button" className={buttonClass()} onClick={() => setSearch('')}>
          {t('batch:clearFilter')}
        </button>
        <div className="relative">
          <button type="button" className={buttonClass()} onClick={() => setChooserOpen(!chooserOpen)} aria-expanded={chooserOpen}>
            {t('batch:columns')}
          </button>
          {chooserOpen && (
            <div className="absolute right-0 z-20 mt-1 w-56 rounded-md border border-border bg-surface p-2 shadow-lg">
              <div className="mb-2 flex gap-2">
                <button type="button" className={buttonClass('secondary', 'flex-1 px-2 py-1 text-xs')} onClick={() => setBatchColumns(BATCH_COLUMNS.map((c) => c.key))}>
                  {t('batch:showAll')}
                </button>
                <button type="button" className={buttonClass('secondary', 'flex-1 px-2 py-1 text-xs')} onClick={() => setBatchColumns([])}>
                  {t('batch:hideAll')}
                </button>
              </div>
              {BATCH_COLUMNS.map((c) => (
                <label key={c.key} className="flex items-center gap-2 px-1 py-0.5 text-sm text-text-primary">
                  <input type="checkbox" checked={columns.includes(c.key)} onChange={() => toggleColumn(c.key)} />
                  {t(`batch:${c.label}`)}
                </label>
              ))}
            </div>
          )}
        </div>
        <button type="button" className={buttonClass('danger')} disabled={selected.size === 0} onClick={() => setConfirmOpen(true)}>
          {selected.size > 0 ? `${t('batch:delete')} (${selected.size})` : t('batch:delete')}
        </button>
        <button type="button" className={buttonClass('primary')} disabled={syncing} onClick={() => void runSync()}>
          {syncing ? t('batch:syncing') : t('batch:sync')}
        </button>
      </header>

      <div className="min-h-0 flex-1 overflow-auto rounded-md border border-border">
        <table className="w-full border-collapse text-sm">
          <thead className="sticky top-0 bg-surface text-left text-xs text-text-secondary">
            <tr>
              <th className="w-8 px-2 py-2">
                <input
                  type="checkbox"
                  aria-label={t('batch:selectPage')}
                  checked={allOnPage}
                  onChange={() => setSelected(allOnPage ? new Set() : new Set(pageIds))}
                />
              </th>
              {columns.map((key) => {
                const column = BATCH_COLUMNS.find((c) => c.key === key)!;
                return (
                  <th key={key} className="px-2 py-2 align-bottom">
                    <button type="button" className="font-medium hover:text-text-primary" onClick={() => sortBy(key)}>
                      {t(`batch:${column.label}`)}
                      {sortKey === key ? (descending ? ' ▼' : ' ▲') : ''}
                    </button>
                  </th>
                );
              })}
            </tr>
          </thead>
          <tbody>
            {isLoading ? (
              <tr>
                <td colSpan={columns.length + 1} className="px-2 py-6 text-center text-text-secondary">
                  {t('common:loading')}
                </td>
              </tr>
            ) : shown.rows.length === 0 ? (
              <tr>
                <td colSpan={columns.length + 1} className="px-2 py-6 text-center text-text-secondary">
                  {t('batch:noData')}
                </td>
              </tr>
            ) : (
              shown.rows.map((session) => (
                <tr
                  key={session.id}
                  className="cursor-pointer border-t border-border hover:bg-surface-hover"
                  onClick={() => selectSession(session)}
                >
                  <td className="px-2 py-1.5" onClick={(e) => e.stopPropagation()}>
                    <input
                      type="checkbox"
                      aria-label={displayName(session, locale)}
                      checked={selected.has(session.id)}
                      onChange={() => toggleRow(session.id)}
                    />
                  </td>
                  {columns.map((key) => (
                    // Cells wrap rather than cut: the default columns fit a 1024-pixel window.
                    <td key={key} className={cn('px-2 py-1.5 text-text-primary', key === 'name' && 'min-w-40 break-words')}>
                      {cellText(session, key, locale)}
                    </td>
                  ))}
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>

      <footer className="flex flex-wrap items-center gap-2 text-sm text-text-secondary">
        <span className="mr-auto">{t('batch:showing', { from: shown.from, to: shown.to, total: shown.total })}</span>
        <button type="button" className={buttonClass('secondary', 'px-2')} title={t('batch:firstPage')} disabled={shown.page <= 1} onClick={() => setPage(1)}>
          «
        </button>
        <button type="button" className={buttonClass('secondary', 'px-2')} title={t('batch:previousPage')} disabled={shown.page <= 1} onClick={() => setPage(shown.page - 1)}>
          ‹
        </button>
        <span>
          {shown.page} / {shown.pageCount}
        </span>
        <button type="button" className={buttonClass('secondary', 'px-2')} title={t('batch:nextPage')} disabled={shown.page >= shown.pageCount} onClick={() => setPage(shown.page + 1)}>
          ›
        </button>
        <button type="button" className={buttonClass('secondary', 'px-2')} title={t('batch:lastPage')} disabled={shown.page >= shown.pageCount} onClick={() => setPage(shown.pageCount)}>
          »
        </button>
        <select
          aria-label={t('batch:rowsPerPage')}
          value={pageSize}
          onChange={(e) => setBatchPageSize(Number(e.target.value))}
          className="rounded-md border border-border bg-input-bg px-2 py-1 text-text-primary"
        >
          {PAGE_SIZES.map((size) => (
            <option key={size} value={size}>
              {size}
            </option>
          ))}
        </select>
      </footer>

      {confirmOpen && (
        <Modal
          title={t('batch:deleteConfirmTitle')}
          actions={
            <>
              <button type="button" className={buttonClass()} onClick={() => setConfirmOpen(false)}>
                {t('common:no')}
              </button>
              <button type="button" className={buttonClass('danger')} onClick={() => void deleteSelected()}>
                {t('common:yes')}
              </button>
            </>
          }
        >
          <p>{t('batch:deleteConfirm', { count: selected.size })}</p>
          <p className="mt-1 text-xs">{t('batch:deleteIrreversible')}</p>
        </Modal>
      )}
    </div>
  );
}
