import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAuth } from './useAuth';
import { Field, FormError, LinkButton, SubmitButton } from './AuthCard';

const MIN_PASSWORD_LENGTH = 6;

/** The form's own checks, in order; the key of the first that fails. */
export function signUpProblem(email: string, password: string, confirmation: string): string | null {
  if (!email.includes('@')) return 'validation:invalidEmail';
  if (password.length < MIN_PASSWORD_LENGTH) return 'validation:passwordMinLength';
  if (password !== confirmation) return 'validation:passwordMismatch';
  return null;
}

export function SignUpForm({ onSignIn }: { onSignIn: () => void }) {
  const { t } = useTranslation('auth');
  const { signup, isLoading, error, clearError } = useAuth();
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const problem = signUpProblem(email, password, confirmation);
    if (problem) {
      setFormError(t(problem));
      return;
    }
    setBusy(true);
    await signup(email, password, name || undefined);
    setBusy(false);
  };
  const running = busy && isLoading;

  return (
    <form onSubmit={submit} noValidate className="flex flex-col gap-4">
      <Field
        label={
          <>
            {t('name')} <span className="text-text-muted">{t('optional')}</span>
          </>
        }
        autoFocus
        autoComplete="name"
        placeholder={t('namePlaceholder')}
        value={name}
        onChange={(e) => setName(e.target.value)}
      />
      <Field
        label={t('email')}
        type="email"
        autoComplete="email"
        placeholder="you@example.com"
        value={email}
        onChange={(e) => {
          setEmail(e.target.value);
          clearError();
          setFormError(null);
        }}
      />
      <Field
        label={t('password')}
        type="password"
        autoComplete="new-password"
        placeholder={t('passwordPlaceholder')}
        value={password}
        onChange={(e) => {
          setPassword(e.target.value);
          clearError();
          setFormError(null);
        }}
      />
      <Field
        label={t('confirmPassword')}
        type="password"
        autoComplete="new-password"
        placeholder={t('confirmPasswordPlaceholder')}
        value={confirmation}
        onChange={(e) => {
          setConfirmation(e.target.value);
          setFormError(null);
        }}
      />
      <FormError text={formError ?? error} />
      <SubmitButton disabled={running || !email || !password || !confirmation}>
        {running ? t('signingUp') : t('signup')}
      </SubmitButton>
      <p className="flex flex-wrap justify-center gap-1 text-sm text-text-secondary">
        <span>{t('hasAccount')}</span>
        <LinkButton onClick={onSignIn}>{t('login')}</LinkButton>
      </p>
    </form>
  );
}
