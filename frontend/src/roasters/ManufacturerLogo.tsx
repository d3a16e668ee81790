import { useEffect, useState } from 'react';
import { useManufacturerStore } from '../stores/manufacturerStore';

const SIZES = { sm: 32, md: 48, lg: 64 } as const;

/** The first letters of the first two words of a name (split at spaces and hyphens). */
export function initialsOf(name: string): string {
  return name
    .split(/[\s-]+/)
    .filter((part) => part !== '')
    .slice(0, 2)
    .map((part) => part[0].toUpperCase())
    .join('');
}

export function ManufacturerLogo({ manufacturer, size = 'md' }: { manufacturer: string; size?: keyof typeof SIZES }) {
  const fetchManufacturers = useManufacturerStore((state) => state.fetchManufacturers);
  const url = useManufacturerStore((state) => state.getLogoUrl(manufacturer));
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    void fetchManufacturers();
  }, [fetchManufacturers]);
  useEffect(() => setFailed(false), [url]);
  const px = SIZES[size];
  if (url && !failed) {
    return <img src={url} alt={manufacturer} width={px} height={px} onError={() => setFailed(true)} className="shrink-0 rounded-lg object-contain" />;
  }
  return (
    <span
      aria-hidden
      style={{ width: px, height: px }}
      className="flex shrink-0 items-center justify-center rounded-lg bg-surface-hover text-sm font-semibold text-text-secondary"
    >
      {initialsOf(manufacturer)}
    </span>
  );
}
