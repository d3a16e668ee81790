import type { ReactNode } from 'react';

interface ModalProps {
  title: string;
  children: ReactNode;
  footer: ReactNode;
  onClose: () => void;
  width?: string;
}

/** A centred dialog over a dimmed page; Escape or a click outside closes it. */
export function Modal({ title, children, footer, onClose, width = 'max-w-md' }: ModalProps) {
  return (
    <div
      className="fixed inset-0 z-40 flex items-center justify-center bg-black/50 p-4"
      onMouseDown={(event) => event.target === event.currentTarget && onClose()}
      onKeyDown={(event) => event.key === 'Escape' && onClose()}
    >
      <div role="dialog" aria-modal="true" aria-label={title} className={`flex max-h-[90vh] w-full ${width} flex-col rounded-xl border border-border bg-surface shadow-xl`}>
        <h2 className="border-b border-border px-5 py-3 text-base font-semibold">{title}</h2>
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4 text-sm">{children}</div>
        <div className="flex justify-end gap-2 border-t border-border px-5 py-3">{footer}</div>
      </div>
    </div>
  );
}

export const buttonClass = {
  primary: 'whitespace-nowrap rounded-lg bg-accent px-3 py-1.5 text-sm text-white hover:bg-accent-hover disabled:opacity-50',
  secondary: 'whitespace-nowrap rounded-lg border border-border px-3 py-1.5 text-sm hover:bg-surface-hover disabled:opacity-50',
  danger: 'rounded-lg bg-status-error px-3 py-1.5 text-sm text-white hover:opacity-90 disabled:opacity-50',
  ghost: 'rounded px-2 py-1 text-sm hover:bg-surface-hover disabled:opacity-40',
};

export const inputClass = 'w-full rounded-lg border border-border bg-input-bg px-3 py-1.5 text-sm outline-none focus:border-accent';
