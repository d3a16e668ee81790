import { useTranslation } from 'react-i18next';
import { useGeneralSettingsStore } from '../../stores/generalSettingsStore';
import { Card, SectionHeader, SwitchRow } from '../../controls/formControls';
import { applyGeneral } from '../saveRules';

export function AdvancedSection() {
  const { t } = useTranslation();
  const liveHandoffEnabled = useGeneralSettingsStore((state) => state.liveHandoffEnabled);
  const replayEnabled = useGeneralSettingsStore((state) => state.replayEnabled);
  return (
    <div className="flex flex-col gap-4 p-6">
      <SectionHeader title={t('settings:advanced.title')} />
      <Card title={t('settings:advanced.experimental')}>
        <SwitchRow
          label={t('settings:general.liveHandoff')}
          description={t('settings:general.liveHandoffDesc')}
          beta
          checked={liveHandoffEnabled}
          onChange={(on) => applyGeneral({ liveHandoffEnabled: on })}
        />
        <SwitchRow
          label={t('settings:general.replay')}
          description={t('settings:general.replayDesc')}
          beta
          checked={replayEnabled}
          onChange={(on) => applyGeneral({ replayEnabled: on })}
        />
      </Card>
    </div>
  );
}
