import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { User } from '@supabase/supabase-js';
import { cloudClient } from '../../cloud/cloudClient';
import { Button, Card, SectionHeader } from '../controls';

function useSignedInUser(): User | null {
  const [user, setUser] = useState<User | null>(null);
  useEffect(() => {
    let live = true;
    void cloudClient.auth.getSession().then(({ data }) => live && setUser(data.session?.user ?? null));
    const { data } = cloudClient.auth.onAuthStateChange((_event, session) => setUser(session?.user ?? null));
    return () => {
      live = false;
      data.subscription.unsubscribe();
    };
  }, []);
  return user;
}

export function AccountSection() {
  const { t } = useTranslation();
  const user = useSignedInUser();
  const email = user?.email ?? '';
  const name = (user?.user_metadata?.name as string | undefined) || email.split('@')[0];
  return (
    <div className="flex flex-col gap-4 p-6">
      <SectionHeader title={t('settings:account.title')} />
      {!user ? (
        <p className="text-sm text-text-muted">{t('auth:loginRequired')}</p>
      ) : (
        <Card title={t('settings:account.profile')}>
          <div className="flex items-center gap-3 py-2">
            <span className="flex size-12 shrink-0 items-center justify-center rounded-full bg-accent text-lg font-semibold text-white">
              {(name || email).charAt(0).toUpperCase()}
            </span>
            <div className="min-w-0 flex-1">
              <p className="truncate font-medium text-text-primary">{name}</p>
              <p className="truncate text-sm text-text-secondary">{email}</p>
            </div>
            <Button onClick={() => void cloudClient.auth.signOut({ scope: 'local' })}>{t('auth:logout')}</Button>
          </div>
        </Card>
      )}
    </div>
  );
}
