import { useTranslation } from 'react-i18next';
import { displayNameOf, initialOf, useAuthStore } from '../cloud/authStore';

/** The account section's content: who is signed in, and the way out. */
export function AccountPanel() {
  const { t } = useTranslation('auth');
  const user = useAuthStore((s) => s.user);
  const logout = useAuthStore((s) => s.logout);
  if (!user) return <p className="text-sm text-text-secondary">{t('loginRequired')}</p>;
  return (
    <div className="flex items-center gap-4">
      <span className="flex size-12 shrink-0 items-center justify-center rounded-full bg-accent text-lg font-semibold text-white">
        {initialOf(user)}
      </span>
      <div className="min-w-0 flex-1">
        <p className="truncate font-medium">{displayNameOf(user)}</p>
        <p className="truncate text-sm text-text-secondary">{user.email}</p>
      </div>
      <button
        type="button"
        onClick={() => void logout()}
        className="rounded-lg border border-border px-3 py-1.5 text-sm hover:bg-surface-hover"
      >
        {t('logout')}
      </button>
    </div>
  );
}
