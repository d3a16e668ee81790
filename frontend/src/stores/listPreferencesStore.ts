import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { PERSIST_VERSION, persistedStorage } from './persistedStorage';

export interface ListPreference {
  /** null: the list's own default columns. */
  visibleColumns: string[] | null;
  pageSize: number;
}

export type GaugeCardId =
  | 'roastTimer'
  | 'devTimer'
  | 'phaseBar'
  | 'et'
  | 'bt'
  | 'burner'
  | 'drum'
  | 'damper'
  | 'replay'
  | 'controlSliders';

export const DEFAULT_GAUGE_PANEL_ORDER: GaugeCardId[] = [
  'roastTimer',
  'devTimer',
  'phaseBar',
  'et',
  'bt',
  'burner',
  'drum',
  'damper',
  'replay',
  'controlSliders',
];

const DEFAULT_LIST: ListPreference = { visibleColumns: null, pageSize: 25 };

export interface ListPreferencesState {
  batchList: ListPreference;
  profileList: ListPreference;
  triggerList: ListPreference;
  gaugePanelOrder: GaugeCardId[];
  setBatchColumns(columns: string[] | null): void;
  setBatchPageSize(size: number): void;
  setProfileColumns(columns: string[] | null): void;
  setProfilePageSize(size: number): void;
  setTriggerPageSize(size: number): void;
  setGaugePanelOrder(order: GaugeCardId[]): void;
}

export const useListPreferencesStore = create<ListPreferencesState>()(
  persist(
    (set) => ({
      batchList: DEFAULT_LIST,
      profileList: DEFAULT_LIST,
      triggerList: DEFAULT_LIST,
      gaugePanelOrder: DEFAULT_GAUGE_PANEL_ORDER,
      setBatchColumns: (visibleColumns) => set((s) => ({ batchList: { ...s.batchList, visibleColumns } })),
      setBatchPageSize: (pageSize) => set((s) => ({ batchList: { ...s.batchList, pageSize } })),
      setProfileColumns: (visibleColumns) => set((s) => ({ profileList: { ...s.profileList, visibleColumns } })),
      setProfilePageSize: (pageSize) => set((s) => ({ profileList: { ...s.profileList, pageSize } })),
      setTriggerPageSize: (pageSize) => set((s) => ({ triggerList: { ...s.triggerList, pageSize } })),
      setGaugePanelOrder: (gaugePanelOrder) => set({ gaugePanelOrder }),
    }),
    {
      name: 'brimvale-list-preferences',
      version: PERSIST_VERSION,
      storage: persistedStorage,
      partialize: ({ batchList, profileList, triggerList, gaugePanelOrder }) => ({
        batchList,
        profileList,
        triggerList,
        gaugePanelOrder,
      }),
    },
  ),
);
