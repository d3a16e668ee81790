// Rows of the hosted `live_roast_sessions` table through which a sender offers
// a running roast and a receiver claims it.
import { cloudClient } from '../cloudClient/cloudClient';
import { currentUserId } from '../cloudClient/currentUserId';

export type LiveSessionStatus = 'active' | 'handoff_pending' | 'handed_off' | 'completed';
export type DeviceKind = 'ipad' | 'desktop';

const TABLE = 'live_roast_sessions';
const OPEN_STATUSES: LiveSessionStatus[] = ['active', 'handoff_pending'];
const STATUSES: readonly string[] = ['active', 'handoff_pending', 'handed_off', 'completed'];
const isStatus = (v: unknown): v is LiveSessionStatus => typeof v === 'string' && STATUSES.includes(v);

export function deviceKind(userAgent: string = navigator.userAgent): DeviceKind {
  return /ipad|macintosh.*mobile/i.test(userAgent) ? 'ipad' : 'desktop';
}

const now = () => new Date().toISOString();

/** Closes the user's older open offers, then offers this session; the new row's id. */
export async function createLiveSession(sessionId: string, device: DeviceKind): Promise<string> {
  const userId = await currentUserId('[handoff]');
  if (!userId) throw new Error('not signed in');
  await cloudClient.from(TABLE).update({ status: 'completed', updated_at: now() }).eq('user_id', userId).in('status', OPEN_STATUSES);
  const { data, error } = await cloudClient
    .from(TABLE)
    .insert({ session_id: sessionId, user_id: userId, source_device: device, status: 'active' })
    .select('id')
    .single();
  if (error) throw new Error(error.message);
  return String((data as { id: unknown }).id);
}

export async function setLiveSessionStatus(sessionId: string, status: LiveSessionStatus): Promise<void> {
  const { error } = await cloudClient.from(TABLE).update({ status, updated_at: now() }).eq('session_id', sessionId);
  if (error) throw new Error(error.message);
}

export async function findOpenLiveSession(): Promise<{ sessionId: string; status: LiveSessionStatus } | null> {
  const { data, error } = await cloudClient
    .from(TABLE)
    .select('session_id,status')
    .in('status', OPEN_STATUSES)
    .order('created_at', { ascending: false })
    .limit(1);
  if (error) throw new Error(error.message);
  const row = (data as unknown[] | null)?.[0] as { session_id?: unknown; status?: unknown } | undefined;
  if (!row || typeof row.session_id !== 'string' || row.session_id === '' || !isStatus(row.status)) return null;
  return { sessionId: row.session_id, status: row.status };
}

/** The newest row's status; null when there is none or the read failed. */
export async function getLiveSessionStatus(sessionId: string): Promise<LiveSessionStatus | null> {
  const { data, error } = await cloudClient
    .from(TABLE)
    .select('status')
    .eq('session_id', sessionId)
    .order('created_at', { ascending: false })
    .limit(1);
  if (error) return null;
  const status = (data as { status?: unknown }[] | null)?.[0]?.status;
  return isStatus(status) ? status : null;
}
