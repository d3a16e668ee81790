// Profiles and their triggers mirrored to the hosted service: the push of one
// profile, the delete after a local delete, and the profile list's manual
// two-way Sync. Every cloud row is checked before it reaches the database.
import i18n from '../i18n';
import { dbExecuteBatch, dbQuery, type SqlStatement } from '../bindings/database';
import { failureText } from '../bindings/failure';
import { TRIGGERS_OF_PROFILE_SQL } from '../model/triggerRows';
import type { ProfileRecord } from '../model/profileRecord';
import { cloudClient } from '../cloudClient/cloudClient';
import { currentUserId } from '../cloudClient/currentUserId';
import {
  DELETE_PROFILE_SQL,
  DELETE_TRIGGERS_SQL,
  planProfileSync,
  profileBlobs,
  profileToCloudRow,
  pulledProfileFrom,
  pulledProfileStatements,
  triggerToCloudRow,
  type PulledProfile,
} from './profileCloudRows';
import type { CloudRow } from './sessionCloudRows';
import type { SyncResult } from './sessionSync';

const TAG = '[profile-sync]';

/** An upsert refused by the service; its message is already the operator's text. */
class PushFailed extends Error {}

/** Pushes one profile with its triggers; answers the service's `updated_at` for it. */
export async function pushProfileToCloud(profile: ProfileRecord): Promise<string> {
  const userId = await currentUserId(TAG);
  if (!userId) throw new Error(i18n.t('auth:loginRequired'));
  const { error } = await cloudClient.from('roast_profiles').upsert(profileToCloudRow(profile, userId), { onConflict: 'id' });
  if (error) throw new PushFailed(i18n.t('error:pushFailed', { name: profile.name, message: error.message }));

  const [stored] = await dbQuery('SELECT curve_points_json, setpoints_json, events_json FROM roast_profiles WHERE id = ?1', [profile.id]);
  const blobs = await cloudClient.from('roast_profiles').update(profileBlobs(profile, stored)).eq('id', profile.id);
  if (blobs.error) console.warn(`${TAG} JSON blob update failed:`, blobs.error.message);

  try {
    // The cloud list is replaced whole so that deleted and reordered triggers travel too.
    const removed = await cloudClient.from('profile_triggers').delete().eq('profile_id', profile.id);
    if (removed.error) throw new Error(removed.error.message);
    const rows = await dbQuery(TRIGGERS_OF_PROFILE_SQL, [profile.id]);
    if (rows.length > 0) {
      const inserted = await cloudClient.from('profile_triggers').insert(rows.map(triggerToCloudRow));
      if (inserted.error) console.warn(`${TAG} triggers insert failed:`, inserted.error.message);
    }
  } catch (failure) {
    console.warn(`${TAG} triggers push failed:`, failureText(failure));
  }

  const { data } = await cloudClient.from('roast_profiles').select('updated_at').eq('id', profile.id).maybeSingle();
  const updatedAt = (data as CloudRow | null)?.updated_at;
  return typeof updatedAt === 'string' && !Number.isNaN(Date.parse(updatedAt)) ? updatedAt : profile.updatedAt;
}

/** After a local delete, not awaited; the service removes the profile's triggers with it. */
export async function deleteProfileInCloud(id: string): Promise<void> {
  const userId = await currentUserId(TAG);
  if (!userId) return;
  const { error } = await cloudClient.from('roast_profiles').delete().eq('id', id);
  if (error) console.warn(`${TAG} delete failed:`, error.message);
}

export interface PulledProfiles {
  profiles: PulledProfile[];
  /** Ids of cloud rows that failed their checks, with the reason. */
  refused: Array<{ id: string; reason: string }>;
}

/** Every cloud profile of the user with its triggers, each checked. */
export async function pullProfiles(): Promise<PulledProfiles> {
  const userId = await currentUserId(TAG);
  if (!userId) return { profiles: [], refused: [] };
  const { data, error } = await cloudClient.from('roast_profiles').select('*').eq('user_id', userId);
  if (error) {
    console.warn(`${TAG} pull failed:`, error.message);
    throw new Error(i18n.t('error:serverQueryFailed', { message: error.message }));
  }
  const rows = Array.isArray(data) ? (data as CloudRow[]) : [];
  if (rows.length === 0) return { profiles: [], refused: [] };
  const ids = rows.map((row) => row.id).filter((id): id is string => typeof id === 'string');
  const triggers = await cloudClient.from('profile_triggers').select('*').in('profile_id', ids);
  const triggersByProfile = new Map<string, CloudRow[]>();
  for (const trigger of triggers.error || !Array.isArray(triggers.data) ? [] : (triggers.data as CloudRow[])) {
    const key = String(trigger.profile_id);
    triggersByProfile.set(key, [...(triggersByProfile.get(key) ?? []), trigger]);
  }
  const result: PulledProfiles = { profiles: [], refused: [] };
  for (const row of rows) {
    const id = typeof row.id === 'string' ? row.id : String(row.id);
    try {
      result.profiles.push(pulledProfileFrom(row, triggersByProfile.get(id) ?? []));
    } catch (failure) {
      console.warn(`${TAG} refused cloud profile:`, id.slice(0, 8), failureText(failure));
      result.refused.push({ id, reason: failureText(failure) });
    }
  }
  return result;
}

async function syncedIds(): Promise<Set<string>> {
  try {
    const rows = await dbQuery('SELECT id, synced_at FROM roast_profiles');
    return new Set(rows.filter((row) => row.synced_at !== null && row.synced_at !== '').map((row) => String(row.id)));
  } catch {
    return new Set();
  }
}

/** The profile list's Sync: newer wins each way; per-profile failures are collected and the run goes on. */
export async function syncWithServer(local: ProfileRecord[]): Promise<{ result: SyncResult; profiles: ProfileRecord[] }> {
  const result: SyncResult = { pushed: 0, pulled: 0, updated: 0, synced: 0, deleted: 0, errors: [] };
  console.info(`${TAG} syncWithServer started, local:`, local.length);
  const userId = await currentUserId(TAG);
  console.info(`${TAG} userId:`, userId ? `${userId.slice(0, 8)}...` : 'NULL');
  if (!userId) {
    result.errors.push(i18n.t('auth:loginRequired'));
    return { result, profiles: local };
  }

  let cloud: PulledProfiles;
  try {
    cloud = await pullProfiles();
    console.info(`${TAG} pulled:`, cloud.profiles.length);
  } catch (failure) {
    console.warn(`${TAG} pull failed:`, failureText(failure));
    result.errors.push(failure instanceof Error && failure.message ? failure.message : i18n.t('error:genericError'));
    return { result, profiles: local };
  }
  for (const { id, reason } of cloud.refused) {
    result.errors.push(i18n.t('error:pullRefused', { id: id.slice(0, 8), reason }));
  }

  const now = new Date().toISOString();
  const before = new Map(local.map((profile) => [profile.id, profile.updatedAt]));
  const cloudAt = new Map(cloud.profiles.map(({ profile }) => [profile.id, profile.updatedAt]));
  const compare = (id: string) => logCompare(id, cloudAt.get(id) ?? '', before.get(id) ?? '');
  const localOnly: ProfileRecord[] = [];
  const cloudOnly: ProfileRecord[] = [];
  const both: ProfileRecord[] = [];
  const removed: ProfileRecord[] = [];
  const toSave: PulledProfile[] = [];
  const onService = new Set<string>();

  const push = async (profile: ProfileRecord, errors: 'report' | 'quiet'): Promise<ProfileRecord> => {
    try {
      const updatedAt = await pushProfileToCloud(profile);
      result.pushed += 1;
      onService.add(profile.id);
      return { ...profile, updatedAt };
    } catch (failure) {
      if (errors === 'report') {
        result.errors.push(failure instanceof PushFailed ? failure.message : i18n.t('error:pushFailed', { name: profile.name, message: failureText(failure) }));
      } else {
        console.warn(`${TAG} push of newer local profile failed:`, profile.id.slice(0, 8), failureText(failure));
      }
      return profile;
    }
  };

  for (const step of planProfileSync(local, cloud.profiles, new Set(cloud.refused.map((r) => r.id)), await syncedIds())) {
    switch (step.kind) {
      case 'removeLocal':
        console.info(`${TAG} server-deleted, removing local:`, step.profile.id.slice(0, 8), step.profile.name);
        removed.push(step.profile);
        break;
      case 'push':
        localOnly.push(await push(step.profile, 'report'));
        break;
      case 'keepRefused':
        localOnly.push(step.profile);
        break;
      case 'pull':
        result.pulled += 1;
        cloudOnly.push(step.pulled.profile);
        toSave.push(step.pulled);
        onService.add(step.pulled.profile.id);
        break;
      case 'update':
        compare(step.pulled.profile.id);
        result.updated += 1;
        both.push(step.pulled.profile);
        toSave.push(step.pulled);
        onService.add(step.pulled.profile.id);
        break;
      case 'pushNewer':
        compare(step.profile.id);
        // A failure here stays visible: the operator would otherwise read success while the service keeps the older copy.
        both.push(await push(step.profile, 'report'));
        break;
      case 'inSync':
        compare(step.profile.id);
        result.synced += 1;
        both.push(step.profile);
        onService.add(step.profile.id);
        break;
    }
  }

  let kept = [...localOnly, ...cloudOnly, ...both];
  if (removed.length > 0) {
    try {
      await dbExecuteBatch(removed.flatMap((p) => [
        { sql: DELETE_TRIGGERS_SQL, params: [p.id] },
        { sql: DELETE_PROFILE_SQL, params: [p.id] },
      ]));
      result.deleted = removed.length;
      console.info(`${TAG} removed`, removed.length, 'server-deleted profiles from local DB');
    } catch (failure) {
      console.warn(`${TAG} failed to remove server-deleted profiles:`, failureText(failure));
      // Still stored here, so still listed: the next Sync tries again.
      kept = [...removed, ...kept];
    }
  }

  if (toSave.length > 0) {
    try {
      await dbExecuteBatch(toSave.flatMap((pulled) => pulledProfileStatements(pulled, now)));
    } catch (failure) {
      console.warn(`${TAG} Failed to save pulled profiles to local DB:`, failureText(failure));
      // Nothing of the batch was stored: list what the database still holds, and say so.
      result.errors.push(i18n.t('error:localSaveFailed', { message: failureText(failure) }));
      const unsaved = new Set(toSave.map((pulled) => pulled.profile.id));
      const localById = new Map(local.map((profile) => [profile.id, profile]));
      kept = kept.filter((p) => !unsaved.has(p.id) || localById.has(p.id)).map((p) => (unsaved.has(p.id) ? localById.get(p.id)! : p));
      result.pulled = 0;
      result.updated = 0;
    }
  }

  const stamps: SqlStatement[] = kept
    .filter((profile) => onService.has(profile.id))
    .map((profile) =>
      before.has(profile.id) && before.get(profile.id) !== profile.updatedAt
        ? { sql: 'UPDATE roast_profiles SET updated_at = ?1, synced_at = ?2 WHERE id = ?3', params: [profile.updatedAt, now, profile.id] }
        : { sql: 'UPDATE roast_profiles SET synced_at = ?1 WHERE id = ?2', params: [now, profile.id] },
    );
  if (stamps.length > 0) {
    try {
      await dbExecuteBatch(stamps);
    } catch (failure) {
      console.warn(`${TAG} Failed to update synced_at:`, failureText(failure));
    }
  }
  return { result, profiles: kept };
}

function logCompare(id: string, cloudUpdatedAt: string, localUpdatedAt: string) {
  console.info(`${TAG} compare id:`, id.slice(0, 8), cloudUpdatedAt, localUpdatedAt, Date.parse(cloudUpdatedAt) - Date.parse(localUpdatedAt));
}
