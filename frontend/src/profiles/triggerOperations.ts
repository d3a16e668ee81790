// The editor's trigger writes: each goes to the database at once and marks
// the profile changed.

import { dbExecute, dbExecuteBatch, dbQuery } from '../bindings/database';
import { failureText } from '../bindings/failure';
import type { TriggerRecord } from '../model/triggerRecord';
import { useTriggerStore } from '../stores/triggerStore';
import { newId, nowIso, touchProfile } from './profileOperations';
import { TRIGGERS_OF_PROFILE_SQL, triggerFromRow, triggerInsertStatement } from '../model/triggerRows';

export type TriggerFields = Omit<TriggerRecord, 'id' | 'order' | 'createdAt' | 'updatedAt' | 'readError'>;

export async function loadTriggers(profileId: string): Promise<void> {
  const store = useTriggerStore.getState();
  // The list of another profile must not stay visible (or be loaded for a roast) meanwhile.
  store.setTriggers(profileId, []);
  store.setLoading(true);
  try {
    const rows = await dbQuery(TRIGGERS_OF_PROFILE_SQL, [profileId]);
    if (useTriggerStore.getState().profileId === profileId) useTriggerStore.getState().setTriggers(profileId, rows.map(triggerFromRow));
  } catch (error) {
    if (useTriggerStore.getState().profileId === profileId) useTriggerStore.getState().setError(failureText(error));
  } finally {
    useTriggerStore.getState().setLoading(false);
  }
}

export async function createTrigger(fields: TriggerFields): Promise<TriggerRecord> {
  const now = nowIso();
  const record: TriggerRecord = { ...fields, id: newId(), order: useTriggerStore.getState().triggers.length, createdAt: now, updatedAt: now };
  const statement = triggerInsertStatement(record);
  await dbExecute(statement.sql, statement.params);
  useTriggerStore.getState().addTrigger(record);
  await touchProfile(record.profileId);
  return record;
}

export async function updateTrigger(trigger: TriggerRecord): Promise<TriggerRecord> {
  const now = nowIso();
  await dbExecute(
    'UPDATE profile_triggers SET name=?2, enabled=?3, before_tp=?4, persist_after_stop=?5, conditions=?6, actions=?7, updated_at=?8 WHERE id=?1',
    [
      trigger.id,
      trigger.name,
      trigger.enabled ? 1 : 0,
      trigger.beforeTP ? 1 : 0,
      trigger.persistAfterStop ? 1 : 0,
      JSON.stringify(trigger.conditions),
      JSON.stringify(trigger.actions),
      now,
    ],
  );
  const { readError: _fixed, ...rest } = trigger;
  const record = { ...rest, updatedAt: now };
  useTriggerStore.getState().updateTrigger(record);
  await touchProfile(record.profileId);
  return record;
}

export async function deleteTrigger(id: string): Promise<void> {
  const stored = useTriggerStore.getState().triggers.find((trigger) => trigger.id === id);
  await dbExecute('DELETE FROM profile_triggers WHERE id = ?1', [id]);
  useTriggerStore.getState().removeTrigger(id);
  if (stored) await touchProfile(stored.profileId);
}

/** New display order of the whole list, written in one batch. */
export async function reorderTriggers(ids: string[]): Promise<void> {
  const store = useTriggerStore.getState();
  store.reorderTriggers(ids);
  const now = nowIso();
  await dbExecuteBatch(
    ids.map((id, index) => ({ sql: 'UPDATE profile_triggers SET display_order = ?1, updated_at = ?2 WHERE id = ?3', params: [index, now, id] })),
  );
  const first = useTriggerStore.getState().triggers[0];
  if (first) await touchProfile(first.profileId);
}
