import type { TFunction } from 'i18next';

/** Display label of a command's labelKey: "custom:" texts as written, else the "command" table, else the key's last part. */
export function commandLabel(labelKey: string | undefined, t: TFunction, exists: (key: string) => boolean): string {
  if (!labelKey) return '';
  if (labelKey.startsWith('custom:')) return labelKey.slice('custom:'.length);
  if (exists(`command:${labelKey}`)) return t(`command:${labelKey}`);
  const dot = labelKey.lastIndexOf('.');
  return dot >= 0 ? labelKey.slice(dot + 1) : labelKey;
}
