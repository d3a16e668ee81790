// Reading and writing profiles: the list, whole records, create, update,
// delete, favourites and the change mark that trigger edits leave.

import { dbExecute, dbExecuteBatch, dbQuery } from '../bindings/database';
import { failureText } from '../bindings/failure';
import { deleteProfileInCloud } from '../cloud/profileSync';
import type { NewProfile, ProfileRecord } from '../model/profileRecord';
import { useProfileStore } from '../stores/profileStore';
import {
  parseCurvePoints,
  parseProfileEvents,
  parseSetpoints,
  profileCreateStatements,
  profileFromRow,
  profileUpdateStatements,
} from '../model/profileRows';
import { TRIGGER_COPY_SOURCE_SQL, triggerCopyStatements } from '../model/triggerRows';

export const nowIso = () => new Date().toISOString();
export const newId = () => crypto.randomUUID();

export async function loadProfiles(): Promise<void> {
  const store = useProfileStore.getState();
  console.info('[useProfiles] loadProfiles started');
  store.setLoading(true);
  try {
    const rows = await dbQuery('SELECT * FROM roast_profiles ORDER BY created_at DESC');
    console.info(`[useProfiles] fetched ${rows.length} profile rows`);
    const profiles = rows.map(profileFromRow);
    useProfileStore.getState().setProfiles(profiles);
    console.info(`[useProfiles] loadProfiles completed: ${profiles.length} profiles loaded`);
  } catch (error) {
    console.warn('[useProfiles] loadProfiles error:', failureText(error));
    useProfileStore.getState().setError(failureText(error));
  } finally {
    useProfileStore.getState().setLoading(false);
  }
}

/** The whole profile (curve points, setpoints, events), read once and kept in the store. */
export async function loadProfileCurvePoints(id: string): Promise<ProfileRecord | null> {
  const stored = useProfileStore.getState().profiles.find((profile) => profile.id === id);
  if (!stored) return null;
  if (stored.curvePoints.length > 0) return stored;
  const [row] = await dbQuery('SELECT curve_points_json, setpoints_json, events_json FROM roast_profiles WHERE id = ?1', [id]);
  if (!row) return stored;
  const whole: ProfileRecord = {
    ...stored,
    curvePoints: parseCurvePoints(row.curve_points_json),
    setpoints: parseSetpoints(row.setpoints_json),
    events: parseProfileEvents(row.events_json),
  };
  useProfileStore.getState().updateProfile(whole);
  return whole;
}

export async function createProfile(profile: NewProfile): Promise<ProfileRecord> {
  const id = newId();
  const now = nowIso();
  await dbExecuteBatch(profileCreateStatements(id, profile));
  const record: ProfileRecord = { ...profile, id, isFavorite: false, createdAt: now, updatedAt: now };
  useProfileStore.getState().addProfile(record);
  return record;
}

/**
 * A new profile with the source's stored triggers (new ids), written in one
 * batch so that a copy never exists without its triggers.
 */
export async function createProfileWithTriggers(profile: NewProfile, sourceProfileId: string): Promise<ProfileRecord> {
  const id = newId();
  const now = nowIso();
  const triggerRows = await dbQuery(TRIGGER_COPY_SOURCE_SQL, [sourceProfileId]);
  await dbExecuteBatch([...profileCreateStatements(id, profile), ...triggerCopyStatements(triggerRows, id, now, newId)]);
  const record: ProfileRecord = { ...profile, id, isFavorite: false, createdAt: now, updatedAt: now };
  useProfileStore.getState().addProfile(record);
  return record;
}

export async function updateProfile(profile: ProfileRecord): Promise<ProfileRecord> {
  const now = nowIso();
  await dbExecuteBatch(profileUpdateStatements(profile, now));
  const record = { ...profile, updatedAt: now };
  useProfileStore.getState().updateProfile(record);
  return record;
}

export async function deleteProfile(id: string): Promise<void> {
  console.info('[useProfiles] deleteProfile:', id);
  // The database deletes the profile's triggers with it.
  await dbExecute('DELETE FROM roast_profiles WHERE id = ?1', [id]);
  useProfileStore.getState().removeProfile(id);
  // A failed cloud delete brings the profile back at the next Sync; the local delete stands.
  deleteProfileInCloud(id).catch((error) => console.warn('[useProfiles] cloud delete failed:', failureText(error)));
  console.info('[useProfiles] deleteProfile completed:', id);
}

export async function toggleFavorite(id: string): Promise<void> {
  const profile = useProfileStore.getState().profiles.find((candidate) => candidate.id === id);
  if (!profile) return;
  const isFavorite = !profile.isFavorite;
  await dbExecute('UPDATE roast_profiles SET is_favorite = ?2 WHERE id = ?1', [id, isFavorite ? 1 : 0]);
  const current = useProfileStore.getState().profiles.find((candidate) => candidate.id === id);
  if (current) useProfileStore.getState().updateProfile({ ...current, isFavorite });
}

/** Marks the profile changed (trigger edits count as profile changes for synchronisation). */
export async function touchProfile(id: string): Promise<void> {
  const now = nowIso();
  console.info('[touchProfile]', id);
  await dbExecute('UPDATE roast_profiles SET updated_at = ?1 WHERE id = ?2', [now, id]);
  const { profiles, updateProfile: replace } = useProfileStore.getState();
  const profile = profiles.find((candidate) => candidate.id === id);
  if (!profile) {
    console.warn(`[touchProfile] profile ${id} not in the store (${profiles.length} profiles)`);
    return;
  }
  console.info('[touchProfile] found in store:', id);
  replace({ ...profile, updatedAt: now });
}
