import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAuth } from './useAuth';
import { Field, FormError, LinkButton, SubmitButton } from './AuthCard';

export function ResetRequestForm({ onBack }: { onBack: () => void }) {
  const { t } = useTranslation('auth');
  const { requestPasswordReset, isLoading, error, clearError } = useAuth();
  const [email, setEmail] = useState('');
  const [busy, setBusy] = useState(false);
  const [sent, setSent] = useState(false);
  const [formError, setFormError] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!email) return;
    if (!email.includes('@')) {
      setFormError(t('validation:invalidEmail'));
      return;
    }
    setBusy(true);
    const ok = await requestPasswordReset(email);
    setBusy(false);
    setSent(ok);
  };

  if (sent) {
    return (
      <div className="flex flex-col items-center gap-3 text-center">
        <span aria-hidden="true" className="text-4xl">
          {'📧'}
        </span>
        <h2 className="text-lg font-semibold">{t('checkEmail')}</h2>
        <p className="text-sm">{t('resetLinkSent', { email })}</p>
        <p className="text-xs text-text-secondary">{t('resetEmailInfo')}</p>
        <SubmitButtonLike onClick={onBack}>{t('backToLogin')}</SubmitButtonLike>
      </div>
    );
  }

  const running = busy && isLoading;
  return (
    <form onSubmit={submit} noValidate className="flex flex-col gap-4">
      <p className="text-sm text-text-secondary">{t('resetInstructions')}</p>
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
      <FormError text={formError ?? error} />
      <SubmitButton disabled={running || !email}>{running ? t('common:sending') : t('sendResetEmail')}</SubmitButton>
      <div className="flex justify-center">
        <LinkButton onClick={onBack}>{t('backToLogin')}</LinkButton>
      </div>
    </form>
  );
}

function SubmitButtonLike({ onClick, children }: { onClick: () => void; children: string }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="mt-2 w-full rounded-lg bg-accent px-4 py-2 font-medium text-white hover:bg-accent-hover"
    >
      {children}
    </button>
  );
}
