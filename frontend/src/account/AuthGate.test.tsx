import i18n from '../i18n';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const auth = vi.hoisted(() => ({
  signInWithPassword: vi.fn(),
  signUp: vi.fn(),
  signOut: vi.fn(async () => ({ error: null })),
  getSession: vi.fn(async () => ({ data: { session: null }, error: null })),
  resetPasswordForEmail: vi.fn(),
  onAuthStateChange: vi.fn(() => ({ data: { subscription: { unsubscribe() {} } } })),
}));
vi.mock('../cloudClient/cloudClient', () => ({ cloudClient: { auth }, SESSION_STORAGE_KEY: 'sb-test-auth-token' }));

import { AuthGate } from './AuthGate';
import { useAuthStore } from '../cloud/authStore';
import { UserBadge } from './UserBadge';

const user = { id: 'u-1', email: 'kim@example.com', user_metadata: { name: 'Kim' }, identities: [{ id: 'i' }] };

beforeEach(async () => {
  await i18n.changeLanguage('en');
  useAuthStore.setState({ user: null, isAuthenticated: false, isLoading: true, error: null, needsPasswordReset: false });
});
afterEach(() => vi.clearAllMocks());

const showGate = async () => {
  render(
    <AuthGate>
      <button type="button" onClick={() => void useAuthStore.getState().logout()}>
        {'app'}
      </button>
    </AuthGate>,
  );
  await screen.findByRole('button', { name: /Log in|로그인/ });
};

describe('sign-in gate', () => {
  it('shows the sign-in form, not the sign-up form, after a sign-up and a later log-out', async () => {
    await showGate();
    fireEvent.click(screen.getByRole('button', { name: 'Sign up' }));
    auth.signUp.mockResolvedValueOnce({ data: { user, session: { user } }, error: null });
    fireEvent.change(screen.getByLabelText('Email'), { target: { value: 'kim@example.com' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'secret1' } });
    fireEvent.change(screen.getByLabelText('Confirm Password'), { target: { value: 'secret1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Sign up' }));
    fireEvent.click(await screen.findByRole('button', { name: 'app' }));
    expect(await screen.findByRole('button', { name: 'Log in' })).toBeTruthy();
    expect(screen.queryByLabelText('Confirm Password')).toBeNull();
  });

  it.each([
    ['en', 'Log in', 'Please enter a valid email address'],
    ['ko', '로그인', '올바른 이메일 주소를 입력해 주세요'],
  ])('in %s checks the e-mail with its own translated text, without asking the service', async (language, login, text) => {
    await act(() => i18n.changeLanguage(language));
    await showGate();
    const [email, password] = [...document.querySelectorAll('input')];
    fireEvent.change(email, { target: { value: 'kim.example.com' } });
    fireEvent.change(password, { target: { value: 'secret1' } });
    fireEvent.click(screen.getByRole('button', { name: login }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(auth.signInWithPassword).not.toHaveBeenCalled();
  });
});

describe('user badge', () => {
  it.each([
    [{ id: 'u', email: 'kim@example.com', name: 'Seo-yeon' }, 'Seo-yeon'],
    [{ id: 'u', email: 'kim@example.com', name: null }, 'kim'],
  ])('%o has the title %s', (badgeUser, title) => {
    useAuthStore.setState({ user: badgeUser, isAuthenticated: true });
    render(<UserBadge onOpen={() => {}} />);
    expect(screen.getByRole('button').getAttribute('title')).toBe(title);
  });
});
