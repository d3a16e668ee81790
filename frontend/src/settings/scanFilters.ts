// Which register changes the scanner's table shows, and how it prints values.
import type { ScanChange } from '../bindings/events';
import type { ScanResultFilter, ScanTypeFilter } from '../stores/registerScanStore';

function addressSet(text: string): Set<number> {
  const addresses = new Set<number>();
  for (const piece of text.split(',')) {
    const address = Number.parseInt(piece.trim(), 10);
    if (!Number.isNaN(address)) addresses.add(address);
  }
  return addresses;
}

function optionalNumber(text: string): number | undefined {
  if (text.trim() === '') return undefined;
  const value = Number(text);
  return Number.isFinite(value) ? value : undefined;
}

/** The changes to show, oldest first as kept. */
export function filterChanges(changes: ScanChange[], filter: ScanTypeFilter, resultFilter: ScanResultFilter): ScanChange[] {
  const include = addressSet(resultFilter.includeAddresses);
  const exclude = addressSet(resultFilter.excludeAddresses);
  const min = optionalNumber(resultFilter.valueMin);
  const max = optionalNumber(resultFilter.valueMax);
  // A missing value never counts as being out of a range.
  const below = (value: number | null, limit: number) => value !== null && value < limit;
  const above = (value: number | null, limit: number) => value !== null && value > limit;
  return changes.filter((change) => {
    if (filter === 'binary' && change.changeType !== 'binary') return false;
    if (filter === 'significant' && change.changeType === 'gradual') return false;
    if (include.size > 0 && !include.has(change.address)) return false;
    if (exclude.has(change.address)) return false;
    if (min !== undefined && below(change.oldValue, min) && below(change.newValue, min)) return false;
    if (max !== undefined && above(change.oldValue, max) && above(change.newValue, max)) return false;
    return true;
  });
}

/** Whole numbers as they are; others with 4 decimals for float scans, else 1; no value prints empty. */
export function formatScanValue(value: number | null | undefined, dataType: string | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return '';
  if (Number.isInteger(value)) return String(value);
  return value.toFixed(dataType === 'float' ? 4 : 1);
}
