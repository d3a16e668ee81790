// Readers for the text columns that hold JSON. Older rows may carry the JSON
// text encoded once more as a JSON string, so a text result is parsed again.

/** A list column: the list, or [] for anything that is not (invalid JSON text throws). */
export function parseJsonList<T = unknown>(value: unknown): T[] {
  if (Array.isArray(value)) return value as T[];
  if (typeof value !== 'string') return [];
  let parsed: unknown = JSON.parse(value);
  if (typeof parsed === 'string') parsed = JSON.parse(parsed);
  return Array.isArray(parsed) ? (parsed as T[]) : [];
}

/** A value column: non-text values as they are, text parsed (twice when doubly encoded; invalid JSON throws). */
export function parseJsonValue<T = unknown>(value: unknown): T {
  if (typeof value !== 'string') return value as T;
  const parsed: unknown = JSON.parse(value);
  return (typeof parsed === 'string' ? JSON.parse(parsed) : parsed) as T;
}
