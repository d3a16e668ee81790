import type { ComponentType } from 'react';
import { BatchHistoryPage } from '../batch/BatchHistoryPage';
import { SettingsNav } from '../settings/SettingsNav';
import { showSettingsSection } from '../settings/settingsSection';
import { SettingsView } from '../settings/SettingsView';
import { useSessionStore } from '../stores/sessionStore';
import { AiView } from './AiView';
import { RoastingPage } from '../roasting/RoastingPage';
import { BeansView } from './BeansView';
import { ProfilesView } from '../profiles/ProfilesView';
import { useProfileStore } from '../stores/profileStore';

export type ViewId = 'roasting' | 'batch' | 'profiles' | 'settings' | 'beans' | 'ai';

export interface ViewEntry {
  /** The main region's content. */
  main: ComponentType;
  /** The secondary panel beside the rail, for the views that have one. */
  panel?: ComponentType;
  /** Side effect of choosing the view on the rail (not of "app:navigate"). */
  onRailSelect?: () => void;
  /** Opens one section of the view (the user badge opens the settings' "account"). */
  showSection?: (section: string) => void;
}

// Each screen plugs in here.
export const VIEWS: Record<ViewId, ViewEntry> = {
  roasting: { main: RoastingPage },
  batch: { main: BatchHistoryPage, onRailSelect: () => useSessionStore.getState().selectSession(null) },
  profiles: { main: ProfilesView, onRailSelect: () => useProfileStore.getState().setEditingProfile(null) },
  settings: { main: SettingsView, panel: SettingsNav, showSection: showSettingsSection },
  beans: { main: BeansView },
  ai: { main: AiView },
};

export const RAIL_VIEWS = ['roasting', 'batch', 'profiles', 'settings'] as const satisfies readonly ViewId[];

/** The view an id names; any unknown id shows the roasting screen. */
export function viewIdOf(id: unknown): ViewId {
  return typeof id === 'string' && Object.hasOwn(VIEWS, id) ? (id as ViewId) : 'roasting';
}
