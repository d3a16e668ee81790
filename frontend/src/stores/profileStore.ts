// The profile list and the profiles view's state. Only the column and page
// size preferences are kept in local storage.

import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import type { ProfileRecord } from '../model/profileRecord';

export const PROFILE_STORE_KEY = 'profile-store';

interface ProfileState {
  profiles: ProfileRecord[];
  selectedProfile: ProfileRecord | null;
  isLoading: boolean;
  error: string | null;
  searchQuery: string;
  visibleColumns: string[];
  pageSize: number;
  currentPage: number;
  editingProfile: ProfileRecord | null;
  isCreateDialogOpen: boolean;
  sortColumn: string | null;
  sortDirection: 'asc' | 'desc';
  setProfiles(profiles: ProfileRecord[]): void;
  addProfile(profile: ProfileRecord): void;
  updateProfile(profile: ProfileRecord): void;
  removeProfile(id: string): void;
  selectProfile(profile: ProfileRecord | null): void;
  setLoading(loading: boolean): void;
  setError(error: string | null): void;
  setSearchQuery(query: string): void;
  toggleColumn(column: string): void;
  setVisibleColumns(columns: string[]): void;
  setEditingProfile(profile: ProfileRecord | null): void;
  setCreateDialogOpen(open: boolean): void;
  setCurrentPage(page: number): void;
  setPageSize(size: number): void;
  setSort(column: string | null, direction: 'asc' | 'desc'): void;
}

const sameId = (profile: ProfileRecord | null, id: string) => profile !== null && profile.id === id;

export const useProfileStore = create<ProfileState>()(
  persist(
    (set) => ({
      profiles: [],
      selectedProfile: null,
      isLoading: false,
      error: null,
      searchQuery: '',
      visibleColumns: ['name', 'duration', 'triggerCount', 'roaster', 'creator', 'createdAt'],
      pageSize: 25,
      currentPage: 0,
      editingProfile: null,
      isCreateDialogOpen: false,
      sortColumn: null,
      sortDirection: 'asc',
      setProfiles: (profiles) => set({ profiles, error: null }),
      addProfile: (profile) => set((state) => ({ profiles: [profile, ...state.profiles], error: null })),
      updateProfile: (profile) =>
        set((state) => ({
          profiles: state.profiles.map((existing) => (existing.id === profile.id ? profile : existing)),
          selectedProfile: sameId(state.selectedProfile, profile.id) ? profile : state.selectedProfile,
          editingProfile: sameId(state.editingProfile, profile.id) ? profile : state.editingProfile,
          error: null,
        })),
      removeProfile: (id) =>
        set((state) => ({
          profiles: state.profiles.filter((profile) => profile.id !== id),
          selectedProfile: sameId(state.selectedProfile, id) ? null : state.selectedProfile,
          editingProfile: sameId(state.editingProfile, id) ? null : state.editingProfile,
        })),
      selectProfile: (selectedProfile) => set({ selectedProfile }),
      setLoading: (isLoading) => set({ isLoading }),
      setError: (error) => set({ error, isLoading: false }),
      setSearchQuery: (searchQuery) => set({ searchQuery, currentPage: 0 }),
      toggleColumn: (column) =>
        set((state) => ({
          visibleColumns: state.visibleColumns.includes(column)
            ? state.visibleColumns.filter((existing) => existing !== column)
            : [...state.visibleColumns, column],
        })),
      setVisibleColumns: (visibleColumns) => set({ visibleColumns }),
      setEditingProfile: (editingProfile) => set({ editingProfile }),
      setCreateDialogOpen: (isCreateDialogOpen) => set({ isCreateDialogOpen }),
      setCurrentPage: (currentPage) => set({ currentPage }),
      setPageSize: (pageSize) => set({ pageSize, currentPage: 0 }),
      setSort: (sortColumn, sortDirection) => set({ sortColumn, sortDirection }),
    }),
    {
      name: PROFILE_STORE_KEY,
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: (state) => ({ visibleColumns: state.visibleColumns, pageSize: state.pageSize }),
    },
  ),
);
