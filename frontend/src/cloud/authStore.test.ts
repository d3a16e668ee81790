// @vitest-environment happy-dom
import '../i18n';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const auth = vi.hoisted(() => ({
  listeners: [] as Array<(event: string, session: unknown) => void>,
  signInWithPassword: vi.fn(),
  signUp: vi.fn(),
  signOut: vi.fn(),
  getSession: vi.fn(),
  resetPasswordForEmail: vi.fn(),
  updateUser: vi.fn(),
  onAuthStateChange: vi.fn(),
}));
vi.hoisted(() => {
  auth.onAuthStateChange.mockImplementation((listener: (event: string, session: unknown) => void) => {
    auth.listeners.push(listener);
    return { data: { subscription: { unsubscribe: () => auth.listeners.splice(auth.listeners.indexOf(listener), 1) } } };
  });
});
vi.mock('../cloudClient/cloudClient', () => ({ cloudClient: { auth }, SESSION_STORAGE_KEY: 'sb-test-auth-token' }));

import { displayNameOf, initialOf, useAuthStore } from './authStore';

const user = (name?: string, identities: unknown[] = [{ id: 'i' }]) => ({
  id: 'u-1',
  email: 'kim@example.com',
  user_metadata: name ? { name } : {},
  identities,
});
const session = (u = user('Kim')) => ({ access_token: 't', user: u });
const state = () => useAuthStore.getState();
const emit = (event: string, s: unknown) => auth.listeners.forEach((listener) => listener(event, s));

const SESSION_KEY = 'sb-test-auth-token';
// What the client keeps on this device: an access token long expired, the refresh token, the user.
const storeSession = () =>
  localStorage.setItem(SESSION_KEY, JSON.stringify({ access_token: 't', refresh_token: 'r', expires_at: Date.now() / 1000 - 86400, user: user('Kim') }));
const retryableFailure = () => Object.assign(new Error('Failed to fetch'), { name: 'AuthRetryableFetchError', status: 0 });

beforeEach(() => {
  localStorage.clear();
  useAuthStore.setState({ user: null, isAuthenticated: false, isLoading: true, error: null, needsPasswordReset: false });
});

describe('auth store', () => {
  it('listens from the start, so a recovery link is never missed', () => {
    expect(auth.listeners).toHaveLength(1);
    emit('PASSWORD_RECOVERY', session());
    expect(state()).toMatchObject({ needsPasswordReset: true, isLoading: false, isAuthenticated: false });
    emit('SIGNED_IN', session());
    expect(state()).toMatchObject({ isAuthenticated: true, user: { id: 'u-1', name: 'Kim' } });
    emit('SIGNED_OUT', null);
    expect(state()).toMatchObject({ isAuthenticated: false, user: null });
  });

  it('initAuthListener hands back the unsubscribe and can listen again', () => {
    const unsubscribe = state().initAuthListener();
    expect(auth.listeners).toHaveLength(1);
    unsubscribe();
    expect(auth.listeners).toHaveLength(0);
    state().initAuthListener();
    expect(auth.listeners).toHaveLength(1);
  });

  it('login keeps the user, or the mapped text of the failure', async () => {
    auth.signInWithPassword.mockResolvedValueOnce({ data: { user: user('Kim'), session: session() }, error: null });
    await state().login('kim@example.com', 'secret1');
    expect(state()).toMatchObject({ isAuthenticated: true, isLoading: false, user: { email: 'kim@example.com', name: 'Kim' } });

    useAuthStore.setState({ isAuthenticated: false, user: null });
    const refused = Object.assign(new Error('Invalid login credentials'), { code: 'invalid_credentials' });
    auth.signInWithPassword.mockResolvedValueOnce({ data: { user: null, session: null }, error: refused });
    await state().login('kim@example.com', 'wrong');
    expect(state()).toMatchObject({ isAuthenticated: false, isLoading: false, error: 'Invalid email or password' });
  });

  it.each([
    ['a session signs in', { user: user('Kim'), session: session() }, { isAuthenticated: true, error: null }],
    [
      'no session (confirmation first) stays signed out and says so',
      { user: user('Kim'), session: null },
      { isAuthenticated: false, error: 'Check your email to confirm your address' },
    ],
    ['no user fails', { user: null, session: null }, { isAuthenticated: false, error: 'An error occurred. Please try again.' }],
    [
      'an empty identity list is a taken address',
      { user: user('Kim', []), session: null },
      { isAuthenticated: false, error: 'This email is already registered' },
    ],
  ])('sign-up: %s', async (_case, data, expected) => {
    auth.signUp.mockResolvedValueOnce({ data, error: null });
    await state().signup('kim@example.com', 'secret1', 'Kim');
    expect(state()).toMatchObject({ ...expected, isLoading: false });
  });

  it('sign-up sends the name as metadata only when given', async () => {
    auth.signUp.mockResolvedValue({ data: { user: user(), session: session() }, error: null });
    await state().signup('a@b.c', 'secret1', 'Kim');
    await state().signup('a@b.c', 'secret1');
    expect(auth.signUp.mock.calls.slice(-2)).toEqual([
      [{ email: 'a@b.c', password: 'secret1', options: { data: { name: 'Kim' } } }],
      [{ email: 'a@b.c', password: 'secret1' }],
    ]);
  });

  it('logout ends this device only and signs out even when the service fails', async () => {
    useAuthStore.setState({ isAuthenticated: true, user: { id: 'u', email: 'e', name: null }, error: 'old' });
    auth.signOut.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    await state().logout();
    expect(auth.signOut).toHaveBeenCalledWith({ scope: 'local' });
    expect(state()).toMatchObject({ isAuthenticated: false, user: null, error: null, isLoading: false });
  });

  it('a failed sign-out still forgets the session on this device, also when the service never answers', async () => {
    for (const answer of [() => Promise.resolve({ error: retryableFailure() }), () => new Promise(() => {})]) {
      vi.useFakeTimers();
      storeSession();
      useAuthStore.setState({ isAuthenticated: true, user: { id: 'u', email: 'e', name: null } });
      auth.signOut.mockImplementationOnce(answer);
      const done = state().logout();
      await vi.advanceTimersByTimeAsync(5000);
      await done;
      vi.useRealTimers();
      expect(localStorage.getItem(SESSION_KEY)).toBeNull();
      expect(state()).toMatchObject({ isAuthenticated: false, user: null });
    }
  });

  it.each([
    ['does not answer', () => new Promise(() => {})],
    ['is unreachable', async () => ({ data: { session: null }, error: retryableFailure() })],
  ])('with a session kept on this device, a service that %s lets the operator in within seconds', async (_case, answer) => {
    vi.useFakeTimers();
    storeSession();
    auth.getSession.mockImplementationOnce(answer);
    const done = state().checkSession();
    await vi.advanceTimersByTimeAsync(5000);
    await done;
    vi.useRealTimers();
    expect(state()).toMatchObject({ isAuthenticated: true, isLoading: false, user: { id: 'u-1', name: 'Kim' } });
    // The client's own start-up report without a session does not sign the operator out either.
    emit('INITIAL_SESSION', null);
    expect(state().isAuthenticated).toBe(true);
    // The service refusing the session (the client drops it and says so) does.
    localStorage.removeItem(SESSION_KEY);
    emit('SIGNED_OUT', null);
    expect(state().isAuthenticated).toBe(false);
  });

  it('asks for sign-in when the service refuses the kept session', async () => {
    storeSession();
    auth.getSession.mockImplementationOnce(async () => {
      localStorage.removeItem(SESSION_KEY);
      return { data: { session: null }, error: Object.assign(new Error('Invalid Refresh Token'), { status: 400 }) };
    });
    await state().checkSession();
    expect(state()).toMatchObject({ isAuthenticated: false, isLoading: false });
  });

  it.each([
    ['a stored session', async () => ({ data: { session: session() }, error: null }), true],
    ['none', async () => ({ data: { session: null }, error: null }), false],
    ['a failure', async () => Promise.reject(new Error('x')), false],
  ])('checkSession with %s', async (_case, answer, signedIn) => {
    auth.getSession.mockImplementationOnce(answer);
    await state().checkSession();
    expect(state()).toMatchObject({ isAuthenticated: signedIn, isLoading: false });
  });

  it('asks for the reset mail back to this page and reports success', async () => {
    auth.resetPasswordForEmail.mockResolvedValueOnce({ data: {}, error: null });
    await expect(state().requestPasswordReset('kim@example.com')).resolves.toBe(true);
    expect(auth.resetPasswordForEmail).toHaveBeenCalledWith('kim@example.com', { redirectTo: window.location.origin });
    auth.resetPasswordForEmail.mockResolvedValueOnce({ data: {}, error: new TypeError('Failed to fetch') });
    await expect(state().requestPasswordReset('kim@example.com')).resolves.toBe(false);
    expect(state().error).toBe('Cannot connect to server. Please check your internet connection.');
  });

  it('a refused new password keeps the reset form with the same-password text', async () => {
    useAuthStore.setState({ needsPasswordReset: true });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const same = Object.assign(new Error('New password should be different from the old password.'), { code: 'same_password' });
    auth.updateUser.mockResolvedValueOnce({ data: { user: null }, error: same });
    await expect(state().updatePassword('secret1')).resolves.toBe(false);
    expect(state()).toMatchObject({ needsPasswordReset: true, error: 'New password must be different from the current one' });
    expect(console.warn).toHaveBeenCalledWith('[updatePassword] error:', same);
    auth.updateUser.mockResolvedValueOnce({ data: { user: user() }, error: null });
    await expect(state().updatePassword('secret2')).resolves.toBe(true);
    expect(state().needsPasswordReset).toBe(false);
  });
});

describe('what the interface shows of the user', () => {
  it.each([
    [{ id: 'u', email: 'kim@example.com', name: 'Seo-yeon' }, 'Seo-yeon', 'S'],
    [{ id: 'u', email: 'kim@example.com', name: null }, 'kim', 'K'],
    [{ id: 'u', email: 'érik@example.com', name: null }, 'érik', 'É'],
  ])('%o shows as %s with initial %s', (u, name, initial) => {
    expect(displayNameOf(u)).toBe(name);
    expect(initialOf(u)).toBe(initial);
  });
});
