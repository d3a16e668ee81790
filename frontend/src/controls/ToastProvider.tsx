import { createContext, useCallback, useContext, useEffect, useState, type ReactNode } from 'react';
import { cn } from './cn';

export type ToastVariant = 'info' | 'success' | 'warning' | 'error';
export type ShowToast = (message: string, variant?: ToastVariant, duration?: number) => void;

interface Toast {
  id: string;
  message: string;
  variant: ToastVariant;
  duration: number;
}

const DEFAULT_DURATION_MS = 4000;

const VARIANT_STYLE: Record<ToastVariant, { box: string; glyph: string }> = {
  info: { box: 'border-[oklch(62.3%_.214_259.815/.4)] bg-[oklch(62.3%_.214_259.815/.1)] text-[oklch(80.9%_.105_251.813)]', glyph: 'i' },
  success: { box: 'border-[oklch(72.3%_.219_149.579/.4)] bg-[oklch(72.3%_.219_149.579/.1)] text-[oklch(87.1%_.15_154.449)]', glyph: '+' },
  warning: { box: 'border-[oklch(76.9%_.188_70.08/.4)] bg-[oklch(76.9%_.188_70.08/.1)] text-[oklch(87.9%_.169_91.605)]', glyph: '!' },
  error: { box: 'border-[oklch(63.7%_.237_25.331/.4)] bg-[oklch(63.7%_.237_25.331/.1)] text-[oklch(80.8%_.114_19.571)]', glyph: 'x' },
};

const ToastContext = createContext<ShowToast | null>(null);

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const dismiss = useCallback((id: string) => setToasts((shown) => shown.filter((toast) => toast.id !== id)), []);
  const toast = useCallback<ShowToast>((message, variant = 'info', duration) => {
    const entry = { id: crypto.randomUUID(), message, variant, duration: duration ?? DEFAULT_DURATION_MS };
    setToasts((shown) => [...shown, entry]);
  }, []);

  return (
    <ToastContext.Provider value={toast}>
      {children}
      {toasts.length > 0 && (
        <div aria-label="Notifications" className="fixed right-6 bottom-6 z-[100] flex w-80 flex-col gap-2">
          {toasts.map((entry) => (
            <ToastItem key={entry.id} toast={entry} onDismiss={dismiss} />
          ))}
        </div>
      )}
    </ToastContext.Provider>
  );
}

function ToastItem({ toast, onDismiss }: { toast: Toast; onDismiss: (id: string) => void }) {
  useEffect(() => {
    if (toast.duration === 0) return;
    const timer = setTimeout(() => onDismiss(toast.id), toast.duration);
    return () => clearTimeout(timer);
  }, [toast.id, toast.duration, onDismiss]);

  const style = VARIANT_STYLE[toast.variant];
  return (
    <div
      role="alert"
      aria-live="assertive"
      className={cn('animate-toast-in flex items-start gap-3 rounded-lg border px-4 py-3 text-sm shadow-lg', style.box)}
    >
      <span
        aria-hidden="true"
        className="flex size-4 shrink-0 items-center justify-center rounded-full border border-current text-[10px] leading-none font-bold"
      >
        {style.glyph}
      </span>
      <span className="min-w-0 flex-1 break-words">{toast.message}</span>
      <button
        type="button"
        aria-label="Dismiss"
        title="Dismiss"
        className="shrink-0 leading-none opacity-60 hover:opacity-100"
        onClick={() => onDismiss(toast.id)}
      >
        {'x'}
      </button>
    </div>
  );
}

export function useToast(): ShowToast {
  const toast = useContext(ToastContext);
  if (!toast) throw new Error('useToast must be used inside a <ToastProvider>');
  return toast;
}

