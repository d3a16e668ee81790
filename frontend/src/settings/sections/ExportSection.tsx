import { useTranslation } from 'react-i18next';
import { failureText } from '../../bindings/failure';
import { openFolderDialog } from '../../bindings/shell';
import { useGeneralSettingsStore } from '../../stores/generalSettingsStore';
import { Button, Card, Row, SectionHeader, SwitchRow } from '../../controls/formControls';
import { applyLocal } from '../saveRules';

export function ExportSection() {
  const { t } = useTranslation();
  const autoExportAlog = useGeneralSettingsStore((state) => state.autoExportAlog);
  const exportDir = useGeneralSettingsStore((state) => state.exportDir);

  const browse = async () => {
    try {
      const folder = await openFolderDialog(exportDir || undefined);
      if (folder) applyLocal({ exportDir: folder });
    } catch (failure) {
      console.warn('[ExportSection] folder choice failed:', failureText(failure));
    }
  };

  return (
    <div className="flex flex-col gap-4 p-6">
      <SectionHeader title={t('export:title')} />
      <Card title="Artisan .alog">
        <SwitchRow
          label={t('export:autoExportAlog')}
          description={t('export:autoExportAlogDesc')}
          checked={autoExportAlog}
          onChange={(on) => applyLocal({ autoExportAlog: on })}
        />
        <Row label={t('export:exportDir')} description={t('export:exportDirDesc')}>
          <span className="max-w-56 truncate font-mono text-xs text-text-secondary" title={exportDir || undefined}>
            {exportDir || t('export:exportDirPlaceholder')}
          </span>
          <Button onClick={browse}>{t('export:browse')}</Button>
        </Row>
      </Card>
    </div>
  );
}
