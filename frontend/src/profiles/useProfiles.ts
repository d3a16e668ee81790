import { useEffect } from 'react';
import { useProfileStore } from '../stores/profileStore';
import {
  createProfile,
  deleteProfile,
  loadProfileCurvePoints,
  loadProfiles,
  toggleFavorite,
  updateProfile,
} from './profileOperations';

/** The profile list, loaded once when the user mounts, and the operations on it. */
export function useProfiles() {
  const profiles = useProfileStore((state) => state.profiles);
  const selectedProfile = useProfileStore((state) => state.selectedProfile);
  const isLoading = useProfileStore((state) => state.isLoading);
  const error = useProfileStore((state) => state.error);
  const selectProfile = useProfileStore((state) => state.selectProfile);
  useEffect(() => {
    void loadProfiles();
  }, []);
  return {
    profiles,
    selectedProfile,
    isLoading,
    error,
    selectProfile,
    loadProfiles,
    loadProfileCurvePoints,
    createProfile,
    updateProfile,
    deleteProfile,
    toggleFavorite,
  };
}
