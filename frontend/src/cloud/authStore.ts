import type { AuthChangeEvent, Session, User } from '@supabase/supabase-js';
import i18n from 'i18next';
import { create } from 'zustand';
import { withTimeout } from '../bindings/withTimeout';
import { authErrorText } from './authErrors';
import { cloudClient, SESSION_STORAGE_KEY } from '../cloudClient/cloudClient';

// How long start-up and sign-out wait for the service (its token refresh
// included) before this device's own copy of the session decides.
const SERVICE_WAIT_MS = 3000;

export interface AuthUser {
  id: string;
  email: string;
  name: string | null;
}

export interface AuthState {
  user: AuthUser | null;
  isAuthenticated: boolean;
  isLoading: boolean;
  /** The last failure, already translated. */
  error: string | null;
  needsPasswordReset: boolean;
  login(email: string, password: string): Promise<void>;
  signup(email: string, password: string, name?: string): Promise<void>;
  logout(): Promise<void>;
  checkSession(): Promise<void>;
  clearError(): void;
  initAuthListener(): () => void;
  requestPasswordReset(email: string): Promise<boolean>;
  updatePassword(password: string): Promise<boolean>;
  clearPasswordReset(): void;
}

export function authUserOf(user: User): AuthUser {
  const name = user.user_metadata?.name;
  return { id: user.id, email: user.email ?? '', name: typeof name === 'string' && name !== '' ? name : null };
}

/** The name to show: the given name, else the address before "@". */
export function displayNameOf(user: AuthUser): string {
  return user.name ?? user.email.split('@')[0];
}

export function initialOf(user: AuthUser): string {
  return (user.name ?? user.email).charAt(0).toUpperCase();
}

const signedIn = (user: User) => ({ user: authUserOf(user), isAuthenticated: true, isLoading: false });
const signedOut = { user: null, isAuthenticated: false };

/**
 * The user of the session the client keeps on this device, or null. The
 * client drops that copy only when the service refuses the session (or on
 * sign-out); while the service is merely unreachable it stays, and so does
 * the operator.
 */
function keptSessionUser(): User | null {
  try {
    const kept: unknown = JSON.parse(localStorage.getItem(SESSION_STORAGE_KEY) ?? 'null');
    const user = (kept as { user?: User } | null)?.user;
    return user && typeof user.id === 'string' ? user : null;
  } catch {
    return null;
  }
}

export const useAuthStore = create<AuthState>()((set) => ({
  user: null,
  isAuthenticated: false,
  isLoading: true,
  error: null,
  needsPasswordReset: false,

  async login(email, password) {
    set({ error: null, isLoading: true });
    try {
      const { data, error } = await cloudClient.auth.signInWithPassword({ email, password });
      if (error) throw error;
      set(signedIn(data.user));
    } catch (failure) {
      set({ error: authErrorText(failure), isLoading: false });
    }
  },

  async signup(email, password, name) {
    set({ error: null, isLoading: true });
    try {
      const { data, error } = await cloudClient.auth.signUp({
        email,
        password,
        ...(name ? { options: { data: { name } } } : {}),
      });
      if (error) throw error;
      if (!data.user) throw new Error('회원가입에 실패했습니다');
      if (data.user.identities?.length === 0) throw new Error('already registered');
      // A service that wants the address confirmed first answers without a
      // session: the operator is not signed in until they confirm and log in.
      if (!data.session) {
        set({ ...signedOut, isLoading: false, error: i18n.t('auth:confirmEmail') });
        return;
      }
      set(signedIn(data.user));
    } catch (failure) {
      set({ error: authErrorText(failure), isLoading: false });
    }
  },

  async logout() {
    try {
      // This device only: another device may be in the middle of a hand-over.
      const { error } = await withTimeout(cloudClient.auth.signOut({ scope: 'local' }), SERVICE_WAIT_MS, 'sign-out');
      if (error) throw error;
    } catch {
      // The service could not be told; without its copy here the next start
      // is signed out all the same.
      localStorage.removeItem(SESSION_STORAGE_KEY);
    }
    set({ ...signedOut, isLoading: false, error: null });
  },

  async checkSession() {
    try {
      const { data, error } = await withTimeout(cloudClient.auth.getSession(), SERVICE_WAIT_MS, 'session check');
      if (error) throw error;
      const user = data.session?.user;
      if (!user) console.info('[auth] no session: sign-in required');
      set(user ? signedIn(user) : { ...signedOut, isLoading: false });
    } catch {
      // A slow or unreachable service: the session kept here holds until the
      // service refuses it; roasting never waits for the service.
      const kept = keptSessionUser();
      console.warn(kept ? '[auth] service unreachable: signed in with the session kept on this device' : '[auth] no session: sign-in required');
      set(kept ? signedIn(kept) : { ...signedOut, isLoading: false });
    }
  },

  clearError: () => set({ error: null }),

  initAuthListener() {
    subscription ??= subscribe();
    return () => {
      subscription?.unsubscribe();
      subscription = null;
    };
  },

  async requestPasswordReset(email) {
    set({ error: null, isLoading: true });
    try {
      const { error } = await cloudClient.auth.resetPasswordForEmail(email, { redirectTo: window.location.origin });
      if (error) throw error;
      set({ isLoading: false });
      return true;
    } catch (failure) {
      set({ error: authErrorText(failure), isLoading: false });
      return false;
    }
  },

  async updatePassword(password) {
    set({ error: null, isLoading: true });
    try {
      const { error } = await cloudClient.auth.updateUser({ password });
      if (error) throw error;
      set({ needsPasswordReset: false, isLoading: false });
      return true;
    } catch (failure) {
      console.warn('[updatePassword] error:', failure);
      set({ error: authErrorText(failure), isLoading: false });
      return false;
    }
  },

  clearPasswordReset: () => set({ needsPasswordReset: false }),
}));

function onAuthEvent(event: AuthChangeEvent, session: Session | null): void {
  if (event === 'PASSWORD_RECOVERY') {
    useAuthStore.setState({ needsPasswordReset: true, isLoading: false });
    return;
  }
  const user = session?.user;
  // Without a session, the client may only have failed to reach the service
  // (its start-up report then comes empty): a session still kept here stands.
  if (!user && event !== 'SIGNED_OUT' && keptSessionUser()) return;
  useAuthStore.setState(user ? signedIn(user) : { ...signedOut, isLoading: false });
}

function subscribe() {
  return cloudClient.auth.onAuthStateChange(onAuthEvent).data.subscription;
}

// Listening starts as soon as the client exists: the recovery event fires
// once, shortly after the client has read the link, and must not be missed
// by a gate that mounts later.
let subscription: { unsubscribe(): void } | null = subscribe();
