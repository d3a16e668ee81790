import { useTranslation } from 'react-i18next';
import { cn } from '../controls/cn';
import { buttonClass } from './formStyles';
import { PAGE_SIZES } from './profileListRows';

/** First, previous, "page / pages", next, last, and the page size; a new size goes back to page 1. */
export function Pager({
  page,
  pages,
  pageSize,
  onPage,
  onPageSize,
  compact = false,
}: {
  page: number;
  pages: number;
  pageSize: number;
  onPage: (page: number) => void;
  onPageSize: (size: number) => void;
  compact?: boolean;
}) {
  const { t } = useTranslation();
  return (
    <span className="flex items-center gap-1">
      <button type="button" className={buttonClass.ghost} disabled={page <= 1} onClick={() => onPage(1)}>
        {'«'}
      </button>
      <button type="button" className={buttonClass.ghost} disabled={page <= 1} onClick={() => onPage(page - 1)}>
        {'‹'}
      </button>
      <span className={compact ? undefined : 'px-2'}>{`${page} / ${pages}`}</span>
      <button type="button" className={buttonClass.ghost} disabled={page >= pages} onClick={() => onPage(page + 1)}>
        {'›'}
      </button>
      <button type="button" className={buttonClass.ghost} disabled={page >= pages} onClick={() => onPage(pages)}>
        {'»'}
      </button>
      <select
        className={cn('rounded border border-border bg-input-bg', compact ? 'px-1 py-0.5' : 'ml-2 px-2 py-1')}
        aria-label={t('profile:pageSize')}
        value={pageSize}
        onChange={(event) => {
          onPageSize(Number(event.target.value));
          onPage(1);
        }}
      >
        {PAGE_SIZES.map((size) => (
          <option key={size} value={size}>
            {size}
          </option>
        ))}
      </select>
    </span>
  );
}
