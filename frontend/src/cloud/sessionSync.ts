// Roast sessions mirrored to the hosted service: the push after a save, the
// soft delete, and the manual two-way merge of the batch history. Local
// writes never wait for the service.
import type { RoastSession } from '../model/roastSession';
import { decodeSessionDetail, loadLocalSessionDetail, withStoredProduct, type SessionDetail } from '../model/sessionRows';
import {
  encodeControlEvents,
  encodeDataPoints,
  encodeEvents,
  encodePhases,
  type SessionControlEvent,
} from '../model/sessionRecords';
import { dbExecute, dbExecuteBatch, dbQuery, type SqlValue } from '../bindings/database';
import { failureText } from '../bindings/failure';
import i18n from '../i18n';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { cloudClient } from '../cloudClient/cloudClient';
import { currentUserId } from '../cloudClient/currentUserId';
import { planFullSync, sessionToCloudRow, type CloudRow } from './sessionCloudRows';

const TAG = '[batch-sync]';
export const LAST_SYNCED_KEY = 'batch_last_synced_at';
const DETAIL_COLUMNS = 'data_points_json,control_events_json,events_json,phases_json,device_info';

export interface SyncResult {
  pushed: number;
  pulled: number;
  updated: number;
  synced: number;
  deleted: number;
  errors: string[];
}

// Control events travel with their kind code, as the local column stores them.
// One without a value goes as an air setpoint of 0, never as a burner at 0 %.
function controlRows(events: readonly SessionControlEvent[]) {
  return events.map((e) => {
    if (e.power !== undefined) return { timestamp: e.time, type: 3, value: e.power };
    if (e.drumSpeed !== undefined) return { timestamp: e.time, type: 1, value: e.drumSpeed };
    if (e.pressure !== undefined) return { timestamp: e.time, type: 0, value: e.pressure };
    return { timestamp: e.time, type: 2, value: e.airSetpoint ?? 0 };
  });
}

function encodeDetail(detail: SessionDetail) {
  return {
    data_points_json: encodeDataPoints(detail.dataPoints),
    control_events_json: encodeControlEvents(controlRows(detail.controlEvents)),
    events_json: encodeEvents(detail.events.map((e) => ({ type: e.eventType, time: e.time, bt: e.bt, et: e.et, auto: e.auto }))),
    phases_json: encodePhases(detail.phases),
  };
}

async function upsertSession(session: RoastSession, detail: SessionDetail, userId: string): Promise<void> {
  let deviceInfo: SqlValue = null;
  try {
    const rows = await dbQuery('SELECT device_info FROM roast_sessions WHERE id = ?1', [session.id]);
    deviceInfo = rows[0]?.device_info ?? null;
  } catch {
    deviceInfo = null;
  }
  // List records leave the product out; a detail read from the stored row has it.
  const row = { ...sessionToCloudRow(withStoredProduct(session, detail), userId), ...encodeDetail(detail), device_info: deviceInfo };
  const { error } = await cloudClient.from('roast_sessions').upsert(row, { onConflict: 'id' });
  if (error) {
    console.warn(`${TAG} push session failed:`, error.message);
    throw new Error(error.message);
  }
  await dbExecute('UPDATE roast_sessions SET synced_at = ?1, pending_sync = 0 WHERE id = ?2', [new Date().toISOString(), session.id]);
}

/** Push after a save; skipped when automatic sync is off or nobody is signed in. Throws on a service error. */
export async function pushSessionToCloud(session: RoastSession, detail: SessionDetail): Promise<void> {
  if (!useGeneralSettingsStore.getState().autoSyncEnabled) return;
  const userId = await currentUserId(TAG);
  if (!userId) return;
  await upsertSession(session, detail, userId);
}

async function markPending(id: string) {
  try {
    await dbExecute('UPDATE roast_sessions SET pending_sync = 1 WHERE id = ?1', [id]);
  } catch {
    // The mark is a hint for later; losing it loses nothing stored.
  }
}

/** After a save: push without waiting; a failure marks the row for a later sync. */
export function pushInBackground(session: RoastSession, detail: SessionDetail): void {
  pushSessionToCloud(session, detail).catch((failure) => {
    console.warn(`${TAG} auto-push failed:`, failureText(failure));
    void markPending(session.id);
  });
}

/**
 * The stored lists of one cloud row, or null when nobody is signed in or the
 * row could not be read: a failed read must never pass for an empty roast.
 */
export async function pullSessionDetail(id: string): Promise<SessionDetail | null> {
  const userId = await currentUserId(TAG);
  if (!userId) return null;
  const { data, error } = await cloudClient.from('roast_sessions').select(DETAIL_COLUMNS).eq('id', id).maybeSingle();
  if (error || !data) return null;
  return decodeSessionDetail(data as Record<string, SqlValue>, id);
}

const INSERT_PULLED_SQL = `INSERT OR IGNORE INTO roast_sessions (id, bean_id, profile_id, roaster_id, start_time, end_time, charge_temp, charge_weight, drop_temp, drop_weight, weight_loss, weight_loss_amount, development_ratio, development_time, roasting_time, first_crack_time, first_crack_temp, second_crack_time, dry_end_time, dry_end_temp, roast_level, notes, rating, ambient_temp, ambient_humidity, name, operator, bean_name, profile_name, roaster_name, created_at, updated_at, synced_at) VALUES (${Array.from({ length: 33 }, (_, i) => `?${i + 1}`).join(', ')})`;

const orNull = <T>(v: T | undefined): T | null => (v === undefined ? null : v);

export async function insertPulledSession(session: RoastSession, detail: SessionDetail): Promise<void> {
  const s = session;
  const encoded = encodeDetail(detail);
  await dbExecuteBatch([
    {
      sql: INSERT_PULLED_SQL,
      params: [
        s.id, s.beanId ?? '', orNull(s.profileId), s.roasterId ?? '', s.startTime, orNull(s.endTime), s.chargeTemp ?? 0, s.chargeWeight ?? 0,
        orNull(s.dropTemp), orNull(s.dropWeight), orNull(s.weightLoss), orNull(s.weightLossAmount), orNull(s.developmentRatio),
        orNull(s.developmentTime), orNull(s.roastingTime), orNull(s.firstCrackTime), orNull(s.firstCrackTemp), orNull(s.secondCrackTime),
        orNull(s.dryEndTime), orNull(s.dryEndTemp), orNull(s.roastLevel), s.notes, orNull(s.rating), orNull(s.ambientTemp),
        orNull(s.ambientHumidity), orNull(s.name), orNull(s.operator), orNull(s.beanName), orNull(s.profileName), orNull(s.roasterName),
        s.createdAt, s.updatedAt, new Date().toISOString(),
      ],
    },
    { sql: 'UPDATE roast_sessions SET data_points_json = ?1, control_events_json = ?2 WHERE id = ?3', params: [encoded.data_points_json, encoded.control_events_json, s.id] },
    { sql: 'UPDATE roast_sessions SET events_json = ?1, phases_json = ?2 WHERE id = ?3', params: [encoded.events_json, encoded.phases_json, s.id] },
  ]);
}

/** Marks a session deleted here at once and on the service in the background. */
export async function softDeleteSession(id: string): Promise<void> {
  const now = new Date().toISOString();
  await dbExecute('UPDATE roast_sessions SET deleted_at = ?1, updated_at = ?1 WHERE id = ?2', [now, id]);
  void (async () => {
    const userId = await currentUserId(TAG);
    if (!userId) return;
    const { error } = await cloudClient.from('roast_sessions').update({ deleted_at: now, updated_at: now }).eq('id', id);
    if (error) console.warn(`${TAG} soft-delete push failed:`, error.message);
  })();
}

const OVERWRITE_SQL = `UPDATE roast_sessions SET bean_id=?1, profile_id=?2, roaster_id=?3, start_time=?4, end_time=?5, charge_temp=?6, charge_weight=?7, drop_temp=?8, drop_weight=?9, weight_loss=?10, weight_loss_amount=?11, development_ratio=?12, development_time=?13, roasting_time=?14, first_crack_time=?15, first_crack_temp=?16, second_crack_time=?17, dry_end_time=?18, dry_end_temp=?19, roast_level=?20, notes=?21, rating=?22, ambient_temp=?23, ambient_humidity=?24, name=?25, operator=?26, bean_name=COALESCE(?27, bean_name), profile_name=COALESCE(?28, profile_name), roaster_name=COALESCE(?29, roaster_name), data_points_json=?30, control_events_json=?31, events_json=?32, phases_json=?33, created_at=?34, updated_at=?35, deleted_at=?36, synced_at=?37 WHERE id=?38`;

const jsonText = (v: unknown): SqlValue => (typeof v === 'string' ? v : v === null || v === undefined ? null : JSON.stringify(v));

async function overwriteLocal(row: CloudRow, s: RoastSession): Promise<void> {
  await dbExecute(OVERWRITE_SQL, [
    s.beanId ?? '', orNull(s.profileId), s.roasterId ?? '', s.startTime, orNull(s.endTime), s.chargeTemp ?? 0, s.chargeWeight ?? 0,
    orNull(s.dropTemp), orNull(s.dropWeight), orNull(s.weightLoss), orNull(s.weightLossAmount), orNull(s.developmentRatio),
    orNull(s.developmentTime), orNull(s.roastingTime), orNull(s.firstCrackTime), orNull(s.firstCrackTemp), orNull(s.secondCrackTime),
    orNull(s.dryEndTime), orNull(s.dryEndTemp), orNull(s.roastLevel), s.notes, orNull(s.rating), orNull(s.ambientTemp),
    orNull(s.ambientHumidity), orNull(s.name), orNull(s.operator), orNull(s.beanName), orNull(s.profileName), orNull(s.roasterName),
    jsonText(row.data_points_json), jsonText(row.control_events_json), jsonText(row.events_json), jsonText(row.phases_json),
    s.createdAt, s.updatedAt, null, new Date().toISOString(), s.id,
  ]);
}

/** The batch history's Sync: newer wins each way, deletions travel, nothing stops the run. */
export async function fullSync(local: RoastSession[]): Promise<{ result: SyncResult; sessions: RoastSession[] }> {
  const result: SyncResult = { pushed: 0, pulled: 0, updated: 0, synced: 0, deleted: 0, errors: [] };
  const userId = await currentUserId(TAG);
  if (!userId) {
    result.errors.push(i18n.t('auth:loginRequired'));
    return { result, sessions: local };
  }
  // Metadata first; a session's points are pulled only when it is needed.
  const metadata = Object.keys(sessionToCloudRow({ id: '', startTime: '', createdAt: '', updatedAt: '', notes: '' }, userId));
  const { data, error } = await cloudClient.from('roast_sessions').select([...metadata, 'deleted_at'].join(',')).eq('user_id', userId);
  if (error) {
    result.errors.push(error.message);
    return { result, sessions: local };
  }
  const sessions: RoastSession[] = [];
  for (const step of planFullSync(local, (data ?? []) as unknown as CloudRow[])) {
    switch (step.kind) {
      case 'push':
        try {
          await upsertSession(step.session, await loadLocalSessionDetail(step.session.id), userId);
          result.pushed += 1;
        } catch (failure) {
          result.errors.push(`Push failed (${step.session.id}): ${failureText(failure)}`);
          await markPending(step.session.id);
        }
        sessions.push(step.session);
        break;
      case 'pull':
        try {
          const detail = await pullSessionDetail(step.session.id);
          if (!detail) throw new Error('detail unavailable');
          await insertPulledSession(step.session, detail);
          result.pulled += 1;
          sessions.push(step.session);
        } catch (failure) {
          result.errors.push(`Pull failed (${step.session.id}): ${failureText(failure)}`);
        }
        break;
      case 'skipDeleted':
        result.deleted += 1;
        break;
      case 'deleteLocal':
        try {
          await dbExecute('UPDATE roast_sessions SET deleted_at = ?1 WHERE id = ?2', [step.deletedAt, step.id]);
        } catch {
          // Shown again and deleted at the next sync.
        }
        result.deleted += 1;
        break;
      case 'overwriteLocal':
        try {
          const { data: full, error: detailError } = await cloudClient.from('roast_sessions').select(DETAIL_COLUMNS).eq('id', step.session.id).maybeSingle();
          if (detailError || !full) throw new Error(detailError?.message ?? 'detail unavailable');
          await overwriteLocal({ ...step.row, ...(full as CloudRow) }, step.session);
          result.updated += 1;
          sessions.push(step.session);
        } catch (failure) {
          console.warn(`${TAG} fullSync UPDATE failed for ${step.session.id}:`, failure);
          result.errors.push(`Update failed (${step.session.id}): ${failureText(failure)}`);
          const kept = local.find((s) => s.id === step.session.id);
          if (kept) sessions.push(kept);
        }
        break;
      case 'pushNewer':
        try {
          await upsertSession(step.session, await loadLocalSessionDetail(step.session.id), userId);
          result.pushed += 1;
        } catch {
          // The local copy stays the newer one; the next sync tries again.
        }
        sessions.push(step.session);
        break;
      case 'inSync':
        result.synced += 1;
        sessions.push(step.session);
        break;
      case 'invalid': {
        result.errors.push(`Pull failed (${step.id}): invalid row`);
        const kept = local.find((s) => s.id === step.id);
        if (kept) sessions.push(kept);
        break;
      }
    }
  }
  try {
    localStorage.setItem(LAST_SYNCED_KEY, new Date().toISOString());
  } catch {
    // Only informative; nothing reads it back.
  }
  return { result, sessions };
}
