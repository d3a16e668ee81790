// Button and field styles of the profile screens.
export const buttonClass = {
  primary: 'whitespace-nowrap rounded-lg bg-accent px-3 py-1.5 text-sm text-white hover:bg-accent-hover disabled:opacity-50',
  secondary: 'whitespace-nowrap rounded-lg border border-border px-3 py-1.5 text-sm hover:bg-surface-hover disabled:opacity-50',
  danger: 'rounded-lg bg-status-error px-3 py-1.5 text-sm text-white hover:opacity-90 disabled:opacity-50',
  ghost: 'rounded px-2 py-1 text-sm hover:bg-surface-hover disabled:opacity-40',
};

export const inputClass = 'w-full rounded-lg border border-border bg-input-bg px-3 py-1.5 text-sm outline-none focus:border-accent';
