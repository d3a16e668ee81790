import { useId, type ReactNode } from 'react';
import { cn } from './cn';

interface ModalProps {
  title: string;
  children: ReactNode;
  /** Buttons along the bottom edge. */
  actions?: ReactNode;
  className?: string;
  /** Given for dialogs that may be dismissed: Escape or a click beside the dialog. */
  onClose?: () => void;
}

/**
 * A dialog over the whole window. Without `onClose` it closes only through
 * its own buttons: a stray click beside it must not throw away a roast being saved.
 */
export function Modal({ title, children, actions, className, onClose }: ModalProps) {
  const titleId = useId();
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4"
      onMouseDown={onClose && ((event) => event.target === event.currentTarget && onClose())}
      onKeyDown={onClose && ((event) => event.key === 'Escape' && onClose())}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className={cn('flex max-h-full w-full max-w-md flex-col rounded-lg border border-border bg-surface shadow-xl', className)}
      >
        <h2 id={titleId} className="border-b border-border px-5 py-3 text-base font-semibold text-text-primary">
          {title}
        </h2>
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4 text-sm text-text-secondary">{children}</div>
        {actions && <div className="flex justify-end gap-2 border-t border-border px-5 py-3">{actions}</div>}
      </div>
    </div>
  );
}

type ButtonKind = 'primary' | 'secondary' | 'danger';

const BUTTON_KINDS: Record<ButtonKind, string> = {
  primary: 'bg-accent text-white hover:bg-accent-hover',
  secondary: 'border border-border text-text-primary hover:bg-surface-hover',
  danger: 'bg-status-error text-white hover:opacity-90',
};

export function buttonClass(kind: ButtonKind = 'secondary', extra?: string) {
  return cn('rounded-md px-3 py-1.5 text-sm font-medium disabled:cursor-not-allowed disabled:opacity-50', BUTTON_KINDS[kind], extra);
}
