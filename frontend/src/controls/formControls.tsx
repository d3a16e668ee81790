// The form rows and controls the settings sections and the roaster form are built from.
import { useEffect, useId, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { cn } from './cn';

export function SectionHeader({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="flex min-h-9 items-center justify-between gap-3">
      <h2 className="truncate text-lg font-semibold text-text-primary">{title}</h2>
      {children && <div className="flex shrink-0 items-center gap-2">{children}</div>}
    </div>
  );
}

export function Card({ title, children }: { title?: string; children: ReactNode }) {
  return (
    <section className="rounded-xl border border-border bg-surface p-4">
      {title && <h3 className="mb-2 text-sm font-semibold text-text-secondary">{title}</h3>}
      <div className="flex flex-col divide-y divide-border">{children}</div>
    </section>
  );
}

export function BetaBadge() {
  const { t } = useTranslation();
  return (
    <span className="rounded bg-status-warning/20 px-1.5 py-0.5 text-[10px] font-semibold text-status-warning uppercase">
      {t('common:beta', 'Beta')}
    </span>
  );
}

interface RowProps {
  label: string;
  description?: string;
  beta?: boolean;
  /** Id of the control, so the label names it. */
  htmlFor?: string;
  children: ReactNode;
}

export function Row({ label, description, beta, htmlFor, children }: RowProps) {
  return (
    <div className="flex items-center justify-between gap-4 py-2.5">
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <label htmlFor={htmlFor} className="text-sm text-text-primary">
            {label}
          </label>
          {beta && <BetaBadge />}
        </div>
        {description && <p className="mt-0.5 text-xs text-text-muted">{description}</p>}
      </div>
      <div className="flex shrink-0 items-center gap-2">{children}</div>
    </div>
  );
}

export function Switch({ label, checked, onChange, disabled }: { label: string; checked: boolean; onChange: (on: boolean) => void; disabled?: boolean }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      className={cn(
        'relative h-6 w-11 shrink-0 rounded-full transition-colors disabled:cursor-not-allowed disabled:opacity-50',
        checked ? 'bg-accent' : 'bg-surface-hover',
      )}
    >
      <span className={cn('absolute top-0.5 left-0.5 size-5 rounded-full bg-white transition-transform', checked && 'translate-x-5')} />
    </button>
  );
}

export function SwitchRow(props: { label: string; description?: string; beta?: boolean; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <Row label={props.label} description={props.description} beta={props.beta}>
      <Switch label={props.label} checked={props.checked} onChange={props.onChange} />
    </Row>
  );
}

export const inputClass =
  'h-8 rounded-md border border-border bg-input-bg px-2 text-sm text-text-primary outline-none focus:border-accent disabled:opacity-50 aria-invalid:border-status-error';

interface NumberFieldProps {
  label: string;
  value: number | undefined;
  onCommit: (value: number | undefined) => void;
  min?: number;
  max?: number;
  /** Whole numbers only. */
  integer?: boolean;
  /** An empty field means "no value" instead of being refused. */
  allowEmpty?: boolean;
  placeholder?: string;
  suffix?: string;
  /** How the stored value is shown (plain digits when absent). */
  format?: (value: number) => string;
  id?: string;
  className?: string;
  disabled?: boolean;
}

/** The number a field's text holds, or null when it may not be saved. */
export function parseNumberField(
  text: string,
  { min, max, integer, allowEmpty }: Pick<NumberFieldProps, 'min' | 'max' | 'integer' | 'allowEmpty'>,
): { value: number | undefined } | null {
  const trimmed = text.trim();
  if (trimmed === '') return allowEmpty ? { value: undefined } : null;
  const value = Number(trimmed);
  if (!Number.isFinite(value)) return null;
  if (integer && !Number.isInteger(value)) return null;
  if ((min !== undefined && value < min) || (max !== undefined && value > max)) return null;
  return { value };
}

/**
 * A number field that commits when it loses focus or on Enter. Text that is
 * not a finite number inside the range is refused: the field is marked and
 * the stored value stays.
 */
export function NumberField({ label, value, onCommit, suffix, format = String, id, className, placeholder, disabled, ...rules }: NumberFieldProps) {
  const shown = value === undefined ? '' : format(value);
  const [text, setText] = useState(shown);
  const [invalid, setInvalid] = useState(false);
  useEffect(() => {
    setText(shown);
    setInvalid(false);
  }, [shown]);

  const commit = () => {
    const parsed = parseNumberField(text, rules);
    if (!parsed) {
      setInvalid(true);
      return;
    }
    setInvalid(false);
    if (parsed.value === undefined ? value !== undefined : (value === undefined || format(parsed.value) !== shown)) onCommit(parsed.value);
    else setText(shown);
  };

  return (
    <span className="flex items-center gap-1.5">
      <input
        id={id}
        type="text"
        inputMode="decimal"
        aria-label={label}
        title={label}
        aria-invalid={invalid || undefined}
        value={text}
        placeholder={placeholder}
        disabled={disabled}
        onChange={(event) => {
          setText(event.target.value);
          setInvalid(false);
        }}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key === 'Enter') event.currentTarget.blur();
        }}
        className={cn(inputClass, 'w-24 text-right', className)}
      />
      {suffix && <span className="text-xs text-text-muted">{suffix}</span>}
    </span>
  );
}

export function Select<T extends string>({ label, value, options, onChange, disabled }: { label: string; value: T; options: { value: T; label: string }[]; onChange: (value: T) => void; disabled?: boolean }) {
  return (
    <select
      aria-label={label}
      title={label}
      value={value}
      disabled={disabled}
      onChange={(event) => onChange(event.target.value as T)}
      className={cn(inputClass, 'min-w-28')}
    >
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

export function RadioGroup<T extends string | number>({ label, value, options, onChange, disabled }: { label: string; value: T; options: { value: T; label: string }[]; onChange: (value: T) => void; disabled?: boolean }) {
  const name = useId();
  return (
    <div role="radiogroup" aria-label={label} className="flex flex-wrap gap-1 rounded-lg bg-background p-0.5">
      {options.map((option) => (
        <label
          key={String(option.value)}
          className={cn(
            'cursor-pointer rounded-md px-3 py-1 text-sm',
            value === option.value ? 'bg-accent text-white' : 'text-text-secondary hover:text-text-primary',
            disabled && 'cursor-not-allowed opacity-50',
          )}
        >
          <input
            type="radio"
            name={name}
            className="sr-only"
            checked={value === option.value}
            disabled={disabled}
            onChange={() => onChange(option.value)}
          />
          {option.label}
        </label>
      ))}
    </div>
  );
}

export function RangeSlider({ label, value, min, max, step, onChange, format }: { label: string; value: number; min: number; max: number; step: number; onChange: (value: number) => void; format: (value: number) => string }) {
  return (
    <span className="flex items-center gap-2">
      <input
        type="range"
        aria-label={label}
        title={label}
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
        className="w-32 accent-accent"
      />
      <span className="w-14 text-right font-mono text-xs text-text-secondary">{format(value)}</span>
    </span>
  );
}

export function ColorPicker({ label, value, onChange }: { label: string; value: string; onChange: (value: string) => void }) {
  return (
    <span className="flex items-center gap-2">
      <input
        type="color"
        aria-label={label}
        title={label}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        className="h-7 w-9 cursor-pointer rounded border border-border bg-transparent"
      />
      <span className="w-16 font-mono text-xs text-text-secondary">{value}</span>
    </span>
  );
}

export function Button({ children, variant = 'secondary', className, ...props }: React.ButtonHTMLAttributes<HTMLButtonElement> & { variant?: 'primary' | 'secondary' | 'danger' }) {
  return (
    <button
      type="button"
      {...props}
      className={cn(
        'inline-flex h-8 shrink-0 items-center justify-center gap-1.5 rounded-md px-3 text-sm font-medium whitespace-nowrap transition-colors disabled:cursor-not-allowed disabled:opacity-50',
        variant === 'primary' && 'bg-accent text-white hover:bg-accent-hover',
        variant === 'secondary' && 'border border-border bg-surface text-text-primary hover:bg-surface-hover',
        variant === 'danger' && 'bg-status-error text-white hover:opacity-90',
        className,
      )}
    >
      {children}
    </button>
  );
}
