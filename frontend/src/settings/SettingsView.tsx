import type { ComponentType } from 'react';
import { AccountSection } from './sections/AccountSection';
import { AdvancedSection } from './sections/AdvancedSection';
import { AutomationSection } from './sections/AutomationSection';
import { ChartSection } from './sections/ChartSection';
import { ConnectionsSection } from './sections/ConnectionsSection';
import { DeveloperSection } from './sections/DeveloperSection';
import { ExportSection } from './sections/ExportSection';
import { GeneralSection } from './sections/GeneralSection';
import { RoastingSection } from './sections/RoastingSection';
import { useSettingsSection, type SettingsSectionId } from './settingsSection';

const SECTIONS: Record<SettingsSectionId, ComponentType> = {
  general: GeneralSection,
  roasting: RoastingSection,
  automation: AutomationSection,
  chart: ChartSection,
  connections: ConnectionsSection,
  advanced: AdvancedSection,
  export: ExportSection,
  account: AccountSection,
  developer: DeveloperSection,
};

/** The chosen settings section. */
export function SettingsView() {
  const section = useSettingsSection((state) => state.activeSection);
  const Section = SECTIONS[section];
  return <Section key={section} />;
}
