import type { InputHTMLAttributes, ReactNode } from 'react';
import { cn } from '../controls/cn';

// The card's heading is the product's own name and line, the same in every language.
const HEADING = { title: 'Brimvale Vorel', tagline: 'AI-powered coffee roasting' };

export function AuthCard({ children }: { children: ReactNode }) {
  return (
    <div className="flex h-full items-center justify-center overflow-y-auto bg-background p-4">
      <div className="w-full max-w-sm rounded-xl border border-border bg-surface p-8 shadow-lg">
        <div className="mb-6 flex flex-col items-center gap-1 text-center">
          <span aria-hidden="true" className="text-4xl">
            {'☕'}
          </span>
          <h1 className="text-xl font-bold text-accent">{HEADING.title}</h1>
          <p className="text-sm text-text-secondary">{HEADING.tagline}</p>
        </div>
        {children}
      </div>
    </div>
  );
}

interface FieldProps extends InputHTMLAttributes<HTMLInputElement> {
  label: ReactNode;
}

export function Field({ label, className, ...input }: FieldProps) {
  return (
    <label className="flex flex-col gap-1 text-sm text-text-secondary">
      <span>{label}</span>
      <input
        {...input}
        className={cn(
          'w-full rounded-lg border border-border bg-input-bg px-3 py-2 text-text-primary outline-none focus:border-accent',
          className,
        )}
      />
    </label>
  );
}

export function FormError({ text }: { text: string | null }) {
  return text ? (
    <p role="alert" className="text-sm text-status-error">
      {text}
    </p>
  ) : null;
}

export function SubmitButton({ disabled, children }: { disabled: boolean; children: ReactNode }) {
  return (
    <button
      type="submit"
      disabled={disabled}
      className="w-full rounded-lg bg-accent px-4 py-2 font-medium text-white hover:bg-accent-hover disabled:opacity-50 disabled:hover:bg-accent"
    >
      {children}
    </button>
  );
}

export function LinkButton({ onClick, children }: { onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" onClick={onClick} className="text-sm text-accent hover:underline">
      {children}
    </button>
  );
}
