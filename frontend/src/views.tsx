import { AiView } from './app/AiView';
import { BeansView } from './app/BeansView';
import type { ViewId, ViewEntry } from './app/viewRegistry';
import { BatchHistoryPage } from './batch/BatchHistoryPage';
import { ProfilesView } from './profiles/ProfilesView';
import { RoastingPage } from './roasting/RoastingPage';
import { SettingsNav } from './settings/SettingsNav';
import { showSettingsSection } from './settings/settingsSection';
import { SettingsView } from './settings/SettingsView';
import { useProfileStore } from './stores/profileStore';
import { useSessionStore } from './stores/sessionStore';

// Each screen plugs in here.
export const VIEWS: Record<ViewId, ViewEntry> = {
  roasting: { main: RoastingPage },
  batch: { main: BatchHistoryPage, onRailSelect: () => useSessionStore.getState().selectSession(null) },
  profiles: { main: ProfilesView, onRailSelect: () => useProfileStore.getState().setEditingProfile(null) },
  settings: { main: SettingsView, panel: SettingsNav, showSection: showSettingsSection },
  beans: { main: BeansView },
  ai: { main: AiView },
};
