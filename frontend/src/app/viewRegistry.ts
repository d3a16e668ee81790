import type { ComponentType } from 'react';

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

export type ViewRegistry = Record<ViewId, ViewEntry>;

export const RAIL_VIEWS = ['roasting', 'batch', 'profiles', 'settings'] as const satisfies readonly ViewId[];

/** The view an id names; any unknown id shows the roasting screen. */
export function viewIdOf(id: unknown, views: ViewRegistry): ViewId {
  return typeof id === 'string' && Object.hasOwn(views, id) ? (id as ViewId) : 'roasting';
}
