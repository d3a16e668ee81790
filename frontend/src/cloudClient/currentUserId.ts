import { cloudClient } from './cloudClient';

/**
 * The signed-in user's id from the cached session, refreshed once when the
 * cache is empty; null when nobody is signed in. `tag` names the caller in
 * the log ("[batch-sync]", "[settings-sync]" …).
 */
export async function currentUserId(tag: string): Promise<string | null> {
  const { data } = await cloudClient.auth.getSession();
  if (data.session?.user.id) return data.session.user.id;
  console.log(`${tag} cached session missing, attempting refresh`);
  const refreshed = await cloudClient.auth.refreshSession();
  if (refreshed.error) {
    console.warn(`${tag} session refresh failed:`, refreshed.error.message);
    return null;
  }
  return refreshed.data.session?.user.id ?? null;
}
