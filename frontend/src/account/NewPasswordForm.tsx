import { useState, type FormEvent } from 'react';
import { useAuth } from './useAuth';
import { Field, FormError, SubmitButton } from './AuthCard';

// This form's texts are fixed Korean in every interface language.
const TEXT = {
  title: '새 비밀번호 설정',
  instructions: '새로운 비밀번호를 입력해주세요.',
  password: '새 비밀번호',
  passwordPlaceholder: '6자 이상',
  confirmation: '비밀번호 확인',
  confirmationPlaceholder: '비밀번호를 다시 입력',
  tooShort: '비밀번호는 6자 이상이어야 합니다',
  mismatch: '비밀번호가 일치하지 않습니다',
  change: '비밀번호 변경',
  changing: '변경 중...',
};

export function NewPasswordForm() {
  const { updatePassword, isLoading, error, clearError } = useAuth();
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (password.length < 6) return setFormError(TEXT.tooShort);
    if (password !== confirmation) return setFormError(TEXT.mismatch);
    setBusy(true);
    await updatePassword(password);
    setBusy(false);
  };
  const running = busy && isLoading;

  return (
    <form onSubmit={submit} className="flex flex-col gap-4">
      <div className="text-center">
        <h2 className="text-lg font-semibold">{TEXT.title}</h2>
        <p className="text-sm text-text-secondary">{TEXT.instructions}</p>
      </div>
      <Field
        label={TEXT.password}
        type="password"
        autoFocus
        autoComplete="new-password"
        placeholder={TEXT.passwordPlaceholder}
        value={password}
        onChange={(e) => {
          setPassword(e.target.value);
          setFormError(null);
          clearError();
        }}
      />
      <Field
        label={TEXT.confirmation}
        type="password"
        autoComplete="new-password"
        placeholder={TEXT.confirmationPlaceholder}
        value={confirmation}
        onChange={(e) => {
          setConfirmation(e.target.value);
          setFormError(null);
        }}
      />
      <FormError text={formError ?? error} />
      <SubmitButton disabled={running || !password || !confirmation}>{running ? TEXT.changing : TEXT.change}</SubmitButton>
    </form>
  );
}
