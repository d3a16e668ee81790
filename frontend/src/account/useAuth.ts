import { useAuthStore, type AuthState } from '../cloud/authStore';

/** The auth store's fields and operations together, for the forms. */
export function useAuth(): AuthState {
  return useAuthStore();
}
