import { useTranslation } from 'react-i18next';

/** What a view shows until its screen exists: its title alone. */
export function ViewTitle({ titleKey }: { titleKey: string }) {
  const { t } = useTranslation();
  return (
    <div className="p-6">
      <h1 className="text-xl font-semibold text-text-primary">{t(titleKey)}</h1>
    </div>
  );
}
