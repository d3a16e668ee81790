import { create } from 'zustand';

export const SETTINGS_SECTIONS = [
  'general',
  'roasting',
  'automation',
  'chart',
  'connections',
  'advanced',
  'export',
  'account',
  'developer',
] as const;
export type SettingsSectionId = (typeof SETTINGS_SECTIONS)[number];

interface SettingsSectionState {
  activeSection: SettingsSectionId;
  setActiveSection(section: SettingsSectionId): void;
}

// Survives switching views, not a restart.
export const useSettingsSection = create<SettingsSectionState>()((set) => ({
  activeSection: 'general',
  setActiveSection: (activeSection) => set({ activeSection }),
}));

export function showSettingsSection(section: string): void {
  if ((SETTINGS_SECTIONS as readonly string[]).includes(section)) {
    useSettingsSection.getState().setActiveSection(section as SettingsSectionId);
  }
}
