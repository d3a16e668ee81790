import { useEffect, useRef, useState } from 'react';

export interface RowMenuItem {
  label: string;
  onSelect: () => void;
  danger?: boolean;
}

/** The "⋯" menu of a table row; a click outside closes it. */
export function RowMenu({ label, items }: { label: string; items: RowMenuItem[] }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [open]);
  return (
    <div ref={root} className="relative" onClick={(event) => event.stopPropagation()}>
      <button type="button" aria-label={label} title={label} className="rounded px-2 py-0.5 hover:bg-surface-hover" onClick={() => setOpen(!open)}>
        {'⋯'}
      </button>
      {open && (
        <div role="menu" className="absolute right-0 z-30 mt-1 min-w-32 rounded-lg border border-border bg-surface py-1 shadow-lg">
          {items.map((item) => (
            <button
              key={item.label}
              type="button"
              role="menuitem"
              className={`block w-full px-3 py-1.5 text-left text-sm hover:bg-surface-hover ${item.danger ? 'text-status-error' : ''}`}
              onClick={() => {
                setOpen(false);
                item.onSelect();
              }}
            >
              {item.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
