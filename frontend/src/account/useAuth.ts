import { useAuthStore, type AuthState } from './authStore';

/** The auth store's fields and operations together, for the forms. */
export function useAuth(): AuthState {
  return useAuthStore();
}
