import { beforeEach, describe, expect, it, vi } from 'vitest';
import { newProfileDefaults } from '../model/profileRecord';
import { useProfileStore } from '../stores/profileStore';
import { triggersOfProfile, useTriggerStore } from '../stores/triggerStore';

const db = vi.hoisted(() => ({
  dbQuery: vi.fn(),
  dbExecute: vi.fn(),
  dbExecuteBatch: vi.fn(),
}));
vi.mock('../bindings/database', () => db);
vi.mock('../cloud/profileSync', () => ({ deleteProfileInCloud: vi.fn(async () => {}) }));
vi.stubGlobal('localStorage', { getItem: () => null, setItem: () => {}, removeItem: () => {} });

const { createProfileWithTriggers, loadProfileCurvePoints, touchProfile } = await import('./profileOperations');
const { loadTriggers, reorderTriggers } = await import('./triggerOperations');

describe('profile and trigger writes', () => {
  beforeEach(() => {
    vi.resetAllMocks();
    vi.spyOn(console, 'info').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    db.dbExecute.mockResolvedValue({ rowsAffected: 1, lastInsertId: 0 });
    db.dbExecuteBatch.mockResolvedValue([]);
    useProfileStore.setState({ profiles: [] });
    useTriggerStore.getState().setTriggers(null, []);
  });

  it('a copy with triggers is one batch: the profile, its JSON columns and every trigger with a new id', async () => {
    db.dbQuery.mockResolvedValue([
      { name: 'Preheat', enabled: 1, before_tp: 0, persist_after_stop: 0, conditions: '[]', actions: '[]', display_order: 0 },
      { name: 'Alarm', enabled: 0, before_tp: 1, persist_after_stop: 0, conditions: '[]', actions: '[]', display_order: 1 },
    ]);
    const copy = await createProfileWithTriggers({ ...newProfileDefaults(), name: 'Kenya AA_copy', description: '' }, 'source');
    expect(db.dbQuery).toHaveBeenCalledWith(expect.stringContaining('FROM profile_triggers WHERE profile_id = ?1'), ['source']);
    expect(db.dbExecuteBatch).toHaveBeenCalledTimes(1);
    const statements = db.dbExecuteBatch.mock.calls[0][0] as Array<{ sql: string; params: unknown[] }>;
    expect(statements.map((statement) => statement.sql.split(' ').slice(0, 3).join(' '))).toEqual([
      'INSERT INTO roast_profiles', 'UPDATE roast_profiles SET', 'INSERT INTO profile_triggers', 'INSERT INTO profile_triggers',
    ]);
    const triggerIds = statements.slice(2).map((statement) => statement.params[0]);
    expect(new Set(triggerIds).size).toBe(2);
    expect(statements.slice(2).every((statement) => statement.params[1] === copy.id)).toBe(true);
    expect(useProfileStore.getState().profiles[0].name).toBe('Kenya AA_copy');
  });

  it('a failed batch adds nothing to the list', async () => {
    db.dbQuery.mockResolvedValue([]);
    db.dbExecuteBatch.mockRejectedValue('SQLite error: disk full');
    await expect(createProfileWithTriggers({ ...newProfileDefaults(), name: 'X', description: '' }, 's')).rejects.toBe('SQLite error: disk full');
    expect(useProfileStore.getState().profiles).toEqual([]);
  });

  it('reordering writes every position in one batch and marks the profile changed', async () => {
    useTriggerStore.getState().setTriggers('p1', ['a', 'b', 'c'].map((id, order) => ({
      id, profileId: 'p1', name: id, enabled: true, beforeTP: false, persistAfterStop: false, conditions: [], actions: [], order, createdAt: '', updatedAt: '',
    })));
    await reorderTriggers(['c', 'a', 'b']);
    expect(db.dbExecuteBatch.mock.calls[0][0].map((statement: { params: unknown[] }) => [statement.params[0], statement.params[2]])).toEqual([[0, 'c'], [1, 'a'], [2, 'b']]);
    expect(useTriggerStore.getState().triggers.map((trigger) => [trigger.id, trigger.order])).toEqual([['c', 0], ['a', 1], ['b', 2]]);
    expect(db.dbExecute).toHaveBeenCalledWith('UPDATE roast_profiles SET updated_at = ?1 WHERE id = ?2', [expect.any(String), 'p1']);
  });

  it("the trigger store never hands out another profile's triggers, not even while a load runs", async () => {
    let answer!: (rows: unknown[]) => void;
    db.dbQuery.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    useTriggerStore.getState().setTriggers('p1', [{ id: 't', profileId: 'p1', name: 't', enabled: true, beforeTP: false, persistAfterStop: false, conditions: [], actions: [], order: 0, createdAt: '', updatedAt: '' }]);
    const loading = loadTriggers('p2');
    expect(triggersOfProfile('p1')).toEqual([]);
    expect(triggersOfProfile('p2')).toEqual([]);
    answer([]);
    await loading;
  });

  it('whole profiles are read once; touch updates the stored time stamp', async () => {
    useProfileStore.setState({ profiles: [{ ...newProfileDefaults(), id: 'p1', name: 'A', description: '', createdAt: '', updatedAt: 'old' }] });
    db.dbQuery.mockResolvedValue([{ curve_points_json: '[[0,180,null,null,null]]', setpoints_json: '"{\\"burner\\":[{\\"time\\":0,\\"value\\":40}]}"', events_json: null }]);
    const whole = await loadProfileCurvePoints('p1');
    expect(whole?.setpoints).toEqual({ burner: [{ time: 0, value: 40 }] });
    await loadProfileCurvePoints('p1');
    expect(db.dbQuery).toHaveBeenCalledTimes(1);
    await touchProfile('p1');
    expect(useProfileStore.getState().profiles[0].updatedAt).not.toBe('old');
  });
});
