// Trigger records to and from profile_triggers rows, and the statements that
// copy a profile's triggers to another profile.

import { parseJsonList } from '../bindings/json';
import type { DbRow, SqlStatement } from '../bindings/database';
import type { TriggerAction, TriggerCondition, TriggerRecord } from './triggerRecord';
import { isoTimestamp } from './profileRows';

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function conditionFrom(raw: unknown): TriggerCondition {
  if (!isObject(raw) || typeof raw.condition !== 'string') throw new Error('a condition is not a condition object');
  return {
    id: typeof raw.id === 'string' ? raw.id : '',
    condition: raw.condition,
    operation: typeof raw.operation === 'string' ? raw.operation : '',
    value: raw.value === undefined || raw.value === null ? '' : String(raw.value),
  };
}

export function actionFrom(raw: unknown): TriggerAction {
  if (!isObject(raw) || typeof raw.action !== 'string') throw new Error('an action is not an action object');
  // A value that is no finite number would reach the controller: refuse the row instead.
  const value = raw.value === undefined || raw.value === null ? 0 : raw.value;
  if (typeof value !== 'number' || !Number.isFinite(value)) throw new Error(`action ${raw.action} has no numeric value`);
  const action: TriggerAction = { id: typeof raw.id === 'string' ? raw.id : '', action: raw.action, value };
  if (typeof raw.timerEnabled === 'boolean') action.timerEnabled = raw.timerEnabled;
  if (typeof raw.timerDuration === 'number' && Number.isFinite(raw.timerDuration)) action.timerDuration = raw.timerDuration;
  return action;
}

/**
 * One row as a trigger record. A row whose conditions or actions cannot be
 * read still gives a record (so the editor shows it and it can be fixed or
 * deleted), marked with `readError` and with no conditions or actions.
 */
export function triggerFromRow(row: DbRow): TriggerRecord {
  const record: TriggerRecord = {
    id: String(row.id),
    profileId: String(row.profile_id ?? ''),
    name: String(row.name ?? ''),
    enabled: row.enabled === 1,
    beforeTP: row.before_tp === 1,
    persistAfterStop: row.persist_after_stop === 1,
    conditions: [],
    actions: [],
    order: typeof row.display_order === 'number' ? row.display_order : 0,
    createdAt: isoTimestamp(row.created_at),
    updatedAt: isoTimestamp(row.updated_at),
  };
  try {
    record.conditions = parseJsonList(row.conditions).map(conditionFrom);
    record.actions = parseJsonList(row.actions).map(actionFrom);
  } catch (error) {
    record.conditions = [];
    record.actions = [];
    record.readError = failureText(error);
    console.warn(`[triggers] Trigger ${record.id} could not be read:`, record.readError);
  }
  return record;
}

export const TRIGGER_INSERT_SQL =
  'INSERT INTO profile_triggers (id, profile_id, name, enabled, before_tp, persist_after_stop, conditions, actions, display_order, created_at, updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)';
export const TRIGGER_COPY_SOURCE_SQL =
  'SELECT name, enabled, before_tp, persist_after_stop, conditions, actions, display_order FROM profile_triggers WHERE profile_id = ?1 ORDER BY display_order ASC';
export const TRIGGERS_OF_PROFILE_SQL = 'SELECT * FROM profile_triggers WHERE profile_id = ?1 ORDER BY display_order ASC';

export function triggerInsertStatement(trigger: TriggerRecord): SqlStatement {
  return {
    sql: TRIGGER_INSERT_SQL,
    params: [
      trigger.id,
      trigger.profileId,
      trigger.name,
      trigger.enabled ? 1 : 0,
      trigger.beforeTP ? 1 : 0,
      trigger.persistAfterStop ? 1 : 0,
      JSON.stringify(trigger.conditions),
      JSON.stringify(trigger.actions),
      trigger.order,
      trigger.createdAt,
      trigger.updatedAt,
    ],
  };
}

/** Inserts of stored trigger rows for another profile: new ids, the stored values unchanged. */
export function triggerCopyStatements(rows: DbRow[], profileId: string, now: string, newId: () => string): SqlStatement[] {
  return rows.map((row) => ({
    sql: TRIGGER_INSERT_SQL,
    params: [newId(), profileId, row.name, row.enabled, row.before_tp, row.persist_after_stop, row.conditions, row.actions, row.display_order, now, now],
  }));
}
