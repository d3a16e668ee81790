import { useTranslation } from 'react-i18next';
import { AccountPanel } from '../../account/AccountPanel';
import { useAuthStore } from '../../cloud/authStore';
import { Card, SectionHeader } from '../../controls/formControls';

export function AccountSection() {
  const { t } = useTranslation();
  const signedIn = useAuthStore((state) => state.user !== null);
  return (
    <div className="flex flex-col gap-4 p-6">
      <SectionHeader title={t('settings:account.title')} />
      {signedIn ? (
        <Card title={t('settings:account.profile')}>
          <div className="py-2">
            <AccountPanel />
          </div>
        </Card>
      ) : (
        <AccountPanel />
      )}
    </div>
  );
}
