import { useTranslation } from 'react-i18next';
import { cn } from '../controls/cn';
import { SectionIcon } from './sectionIcons';
import { SETTINGS_SECTIONS, useSettingsSection } from './settingsSection';

/** The section list beside the rail. */
export function SettingsNav() {
  const { t } = useTranslation();
  const active = useSettingsSection((state) => state.activeSection);
  const choose = useSettingsSection((state) => state.setActiveSection);
  return (
    <div className="flex flex-col gap-1 p-3">
      <h1 className="mb-2 px-2 text-lg font-semibold text-text-primary">{t('settings:title')}</h1>
      {SETTINGS_SECTIONS.map((section) => (
        <button
          key={section}
          type="button"
          aria-current={active === section ? 'page' : undefined}
          onClick={() => choose(section)}
          className={cn(
            'flex items-center gap-3 rounded-lg px-3 py-2 text-left text-sm transition-colors',
            active === section ? 'bg-accent/10 text-accent' : 'text-text-secondary hover:bg-surface-hover hover:text-text-primary',
          )}
        >
          <SectionIcon section={section} />
          <span className="truncate">{t(`settings:nav.${section}`)}</span>
        </button>
      ))}
    </div>
  );
}
