import { useEffect, useState, type ReactNode } from 'react';
import { AuthCard } from './AuthCard';
import { useAuthStore } from '../cloud/authStore';
import { NewPasswordForm } from './NewPasswordForm';
import { ResetRequestForm } from './ResetRequestForm';
import { SignInForm } from './SignInForm';
import { SignUpForm } from './SignUpForm';

type AuthPage = 'signIn' | 'signUp' | 'reset';

// Shown while the stored session is checked at start; fixed English.
const LOADING = 'Loading...';

/** Shows its children only to a signed-in user; otherwise the sign-in pages. */
export function AuthGate({ children }: { children: ReactNode }) {
  const isAuthenticated = useAuthStore((s) => s.isAuthenticated);
  const needsPasswordReset = useAuthStore((s) => s.needsPasswordReset);
  const [checked, setChecked] = useState(false);

  useEffect(() => {
    const { checkSession, initAuthListener } = useAuthStore.getState();
    const unsubscribe = initAuthListener();
    let ended = false;
    void checkSession().then(() => {
      if (!ended) setChecked(true);
    });
    return () => {
      ended = true;
      unsubscribe();
    };
  }, []);

  if (!checked) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-2 bg-background">
        <span aria-hidden="true" className="text-4xl">
          {'☕'}
        </span>
        <p className="animate-pulse text-sm text-text-secondary">{LOADING}</p>
      </div>
    );
  }
  if (needsPasswordReset) {
    return (
      <AuthCard>
        <NewPasswordForm />
      </AuthCard>
    );
  }
  if (isAuthenticated) return <>{children}</>;
  return <SignInPages />;
}

// Its own component so that it starts afresh, on the sign-in form, whenever
// the operator is signed out again.
function SignInPages() {
  const [page, setPage] = useState<AuthPage>('signIn');
  return (
    <AuthCard>
      {page === 'signIn' && <SignInForm onSignUp={() => setPage('signUp')} onForgotPassword={() => setPage('reset')} />}
      {page === 'signUp' && <SignUpForm onSignIn={() => setPage('signIn')} />}
      {page === 'reset' && <ResetRequestForm onBack={() => setPage('signIn')} />}
    </AuthCard>
  );
}
