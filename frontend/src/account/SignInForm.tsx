import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAuth } from './useAuth';
import { Field, FormError, LinkButton, SubmitButton } from './AuthCard';

export function SignInForm({ onSignUp, onForgotPassword }: { onSignUp: () => void; onForgotPassword: () => void }) {
  const { t } = useTranslation('auth');
  const { login, isLoading, error, clearError } = useAuth();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [formError, setFormError] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!email || !password) return;
    if (!email.includes('@')) {
      setFormError(t('validation:invalidEmail'));
      return;
    }
    setBusy(true);
    await login(email, password);
    setBusy(false);
  };
  const running = busy && isLoading;

  return (
    <form onSubmit={submit} noValidate className="flex flex-col gap-4">
      <Field
        label={t('email')}
        type="email"
        autoFocus
        autoComplete="email"
        placeholder="you@example.com"
        value={email}
        onChange={(e) => {
          setEmail(e.target.value);
          setFormError(null);
          clearError();
        }}
      />
      <Field
        label={t('password')}
        type="password"
        autoComplete="current-password"
        placeholder="••••••••"
        value={password}
        onChange={(e) => {
          setPassword(e.target.value);
          clearError();
        }}
      />
      <div className="-mt-2 flex justify-end">
        <LinkButton onClick={onForgotPassword}>{t('forgotPassword')}</LinkButton>
      </div>
      <FormError text={formError ?? error} />
      <SubmitButton disabled={running || !email || !password}>{running ? t('signingIn') : t('login')}</SubmitButton>
      <p className="flex flex-wrap justify-center gap-1 text-sm text-text-secondary">
        <span>{t('noAccount')}</span>
        <LinkButton onClick={onSignUp}>{t('signup')}</LinkButton>
      </p>
    </form>
  );
}
