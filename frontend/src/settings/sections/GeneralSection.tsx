import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { cn } from '../../controls/cn';
import { syncSettingsWithCloud } from '../../cloud/settingsSync';
import { languages } from '../../i18n';
import { useGeneralSettingsStore, type ThemeMode } from '../../stores/generalSettingsStore';
import { Button, Card, RadioGroup, Row, SectionHeader, Select, SwitchRow } from '../../controls/formControls';
import { applyGeneral } from '../saveRules';
import { LanguageFlag } from './languageFlags';

const RESULT_SHOWN_MS = 3000;

export function GeneralSection() {
  const { t, i18n } = useTranslation();
  const settings = useGeneralSettingsStore();
  const [syncing, setSyncing] = useState(false);
  const [result, setResult] = useState<string | null>(null);

  useEffect(() => {
    if (result === null || syncing) return;
    const timer = setTimeout(() => setResult(null), RESULT_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [result, syncing]);

  const sync = async () => {
    setSyncing(true);
    try {
      const answer = await syncSettingsWithCloud();
      if (answer.error !== undefined) setResult(t('settings:general.syncError', { error: answer.error }));
      else if (answer.action === 'pulled') setResult(t('settings:general.syncPulled'));
      else if (answer.action === 'pushed') setResult(t('settings:general.syncPushed'));
      else setResult(t('settings:general.syncUpToDate'));
    } catch {
      // Never a bare placeholder on screen: the text without an error value.
      setResult(t('settings:general.syncError', { error: '' }));
    } finally {
      setSyncing(false);
    }
  };
  const current = i18n.resolvedLanguage ?? i18n.language;

  return (
    <div className="flex flex-col gap-4 p-6">
      <SectionHeader title={t('settings:general.title')}>
        <Button onClick={sync} disabled={syncing}>
          {syncing ? t('settings:general.syncing') : t('settings:general.sync')}
        </Button>
      </SectionHeader>
      {result && (
        <p role="status" className="text-sm text-text-secondary">
          {result}
        </p>
      )}
      <Card title={t('settings:general.syncTitle')}>
        <SwitchRow
          label={t('settings:general.autoSync')}
          description={t('settings:general.autoSyncDesc')}
          checked={settings.autoSyncEnabled}
          onChange={(autoSyncEnabled) => applyGeneral({ autoSyncEnabled })}
        />
      </Card>
      <Card title={t('settings:general.appearanceTitle')}>
        <Row label={t('settings:general.themeMode')}>
          <Select<ThemeMode>
            label={t('settings:general.themeMode')}
            value={settings.themeMode}
            options={[
              { value: 'system', label: t('settings:general.themeSystem') },
              { value: 'dark', label: t('settings:general.themeDark') },
              { value: 'light', label: t('settings:general.themeLight') },
            ]}
            onChange={(themeMode) => applyGeneral({ themeMode })}
          />
        </Row>
      </Card>
      <Card title={t('settings:general.units.title')}>
        <Row label={t('settings:general.units.temperature')}>
          <RadioGroup
            label={t('settings:general.units.temperature')}
            value={settings.temperatureUnit}
            options={[
              { value: 'celsius', label: t('settings:general.units.celsius') },
              { value: 'fahrenheit', label: t('settings:general.units.fahrenheit') },
            ]}
            onChange={(temperatureUnit) => applyGeneral({ temperatureUnit })}
          />
        </Row>
        <Row label={t('settings:general.units.weight')}>
          <RadioGroup
            label={t('settings:general.units.weight')}
            value={settings.weightUnit}
            options={[
              { value: 'kg', label: t('settings:general.units.kg') },
              { value: 'lb', label: t('settings:general.units.lb') },
            ]}
            onChange={(weightUnit) => applyGeneral({ weightUnit })}
          />
        </Row>
      </Card>
      <Card title={t('settings:language')}>
        <p className="pb-2 text-xs text-text-muted">{t('settings:languageDescription')}</p>
        <div className="grid grid-cols-2 gap-2 pt-2">
          {languages.map((language) => (
            <button
              key={language.code}
              type="button"
              aria-pressed={current === language.code}
              onClick={() => void i18n.changeLanguage(language.code)}
              className={cn(
                'flex items-center gap-2 rounded-lg border px-3 py-2 text-sm',
                current === language.code ? 'border-accent bg-accent/10 text-accent' : 'border-border text-text-primary hover:bg-surface-hover',
              )}
            >
              <LanguageFlag code={language.code} />
              {language.name}
            </button>
          ))}
        </div>
      </Card>
    </div>
  );
}
