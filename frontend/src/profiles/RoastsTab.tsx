import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { dbQuery } from '../bindings/database';
import { failureText } from '../bindings/failure';
import { sessionFromRow } from '../model/sessionRows';
import { useSessionStore } from '../stores/sessionStore';
import { roastLabel } from './DetailsTab';

const SESSION_WITH_NAMES_SQL =
  'SELECT s.*, p.name as profile_name, r.name as roaster_name, r.model as roaster_model, b.name as bean_name FROM roast_sessions s LEFT JOIN roast_profiles p ON s.profile_id = p.id LEFT JOIN roasters r ON s.roaster_id = r.id LEFT JOIN beans b ON s.bean_id = b.id WHERE s.id = ?1';

interface RoastRow {
  id: string;
  name: string | null;
  start_time: string;
}

export function RoastsTab({ profileId }: { profileId: string }) {
  const { t, i18n } = useTranslation();
  const [roasts, setRoasts] = useState<RoastRow[] | null>(null);
  useEffect(() => {
    let ended = false;
    dbQuery<RoastRow>('SELECT id, name, start_time FROM roast_sessions WHERE profile_id = ?1 ORDER BY start_time DESC', [profileId])
      .then((rows) => !ended && setRoasts(rows))
      .catch(() => !ended && setRoasts([]));
    return () => {
      ended = true;
    };
  }, [profileId]);

  const openRoast = async (id: string) => {
    try {
      const [row] = await dbQuery(SESSION_WITH_NAMES_SQL, [id]);
      if (!row) return;
      useSessionStore.getState().selectSession(sessionFromRow(row));
      window.dispatchEvent(new CustomEvent('app:navigate', { detail: 'batch' }));
    } catch (error) {
      console.warn('[RoastsTab] Failed to navigate to session:', failureText(error));
    }
  };

  if (roasts === null) return <p className="text-text-secondary">{t('common:loading')}</p>;
  if (roasts.length === 0)
    return (
      <div className="flex flex-col items-center gap-2 py-10 text-text-secondary">
        <span className="text-3xl">☕</span>
        <p>{t('profile:roasts.empty')}</p>
      </div>
    );
  return (
    <div className="flex flex-col gap-2">
      {roasts.map((roast) => (
        <button key={roast.id} type="button" className="flex justify-between rounded-lg border border-border px-3 py-2 text-left text-sm hover:bg-surface-hover" onClick={() => void openRoast(roast.id)}>
          <span>{new Date(roast.start_time).toLocaleDateString(i18n.language)}</span>
          <span className="truncate">{roast.name || roastLabel(roast.start_time)}</span>
        </button>
      ))}
    </div>
  );
}
