import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { RoasterRecord } from '../model/roasterRecord';
import { newProfileDefaults, type ProfileRecord } from '../model/profileRecord';

const db = vi.hoisted(() => ({ dbQuery: vi.fn(), dbExecute: vi.fn(), dbExecuteBatch: vi.fn() }));
const execute = vi.hoisted(() => vi.fn());
vi.mock('../bindings/database', () => db);
vi.mock('../automation/executeCommand', () => ({ executeCommand: execute }));
vi.mock('../cloud/profileSync', () => ({ deleteProfileInCloud: vi.fn(async () => {}) }));
vi.stubGlobal('localStorage', { getItem: () => null, setItem: () => {}, removeItem: () => {} });

const { useAutomationStore } = await import('../stores/automationStore');
const { useBackgroundCurveStore } = await import('../stores/backgroundCurveStore');
const { useConnectionStore } = await import('../stores/connectionStore');
const { useTriggerStore } = await import('../stores/triggerStore');
const { loadProfileForRoast } = await import('./profileLoading');

const controlCommandMap = { protocol: 'modbus', commands: [{ id: 'burner', category: 'slider', address: 0 }, { id: 'airflow', category: 'slider', address: 1 }] };
const profile = (fields: Partial<ProfileRecord> = {}): ProfileRecord => ({ ...newProfileDefaults(), id: 'p1', name: 'Kenya AA', description: '', createdAt: '', updatedAt: '', ...fields });
const setpoints = { airflow: [{ time: 0, value: 30 }], burner: [{ time: 0, value: 40 }, { time: 60, value: 70 }], drum: [] };

// Answers the statements the load flow reads by their text.
function answer(tables: Record<string, unknown[]>) {
  db.dbQuery.mockImplementation(async (sql: string) => {
    const found = Object.entries(tables).find(([start]) => sql.startsWith(start));
    if (!found) throw new Error(`unexpected query: ${sql}`);
    return found[1];
  });
}

describe('loading a profile from the editor', () => {
  beforeEach(() => {
    vi.resetAllMocks();
    vi.spyOn(console, 'info').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    execute.mockResolvedValue('written');
    useAutomationStore.getState().unloadProfile();
    useBackgroundCurveStore.getState().removeCurve();
    useTriggerStore.getState().setTriggers(null, []);
    useConnectionStore.setState({ activeRoaster: { id: 'r1', name: 'Sim', controlCommandMap } as unknown as RoasterRecord });
    answer({ 'SELECT * FROM profile_triggers': [] });
  });

  it('arms the automation and writes each curve’s first value in key order, one after another', async () => {
    let running = 0;
    execute.mockImplementation(async () => {
      expect(running++).toBe(0);
      await Promise.resolve();
      running--;
      return 'written';
    });
    await loadProfileForRoast(profile(), setpoints, profile().events);
    expect(execute.mock.calls.map((call) => call.slice(1))).toEqual([
      ['airflow', 30],
      ['burner', 40],
    ]);
    const automation = useAutomationStore.getState();
    expect(automation).toMatchObject({ isSetpointSchedulerActive: true, isTriggerEngineActive: true, lastSetpointSendTime: 0, loadedSetpoints: setpoints });
    expect(automation.loadedProfile?.setpoints).toBe(setpoints);
  });

  it('without a control map nothing is written and the profile is still loaded', async () => {
    useConnectionStore.setState({ activeRoaster: { id: 'r1', name: 'Sim' } as unknown as RoasterRecord });
    await loadProfileForRoast(profile(), setpoints, profile().events);
    expect(execute).not.toHaveBeenCalled();
    expect(useAutomationStore.getState().loadedProfile?.id).toBe('p1');
  });

  it('the reference roast becomes the background curve', async () => {
    answer({
      'SELECT * FROM profile_triggers': [],
      'SELECT data_points_json, events_json': [{ data_points_json: JSON.stringify([[30, 100, 190, 0, 40, null, null, null], [31, 101, 191, 0, null, null, null, null]]), events_json: JSON.stringify([{ type: 'charge', time: 30 }]) }],
      'SELECT name, first_crack_time': [{ name: 'Roast 7', first_crack_time: null, roasting_time: 600, dry_end_time: null, drop_temp: null, first_crack_temp: null, charge_weight: null }],
    });
    await loadProfileForRoast(profile({ referenceRoastId: 's7' }), {}, profile().events);
    const curve = useBackgroundCurveStore.getState().curve;
    expect(curve).toMatchObject({ id: 's7', name: 'Roast 7', timeSeries: [0, 1], controlEvents: [{ timestamp: 0, eventType: 'power', value: 40 }] });
  });

  it('a reference roast that cannot be read leaves the background alone and the load goes on', async () => {
    answer({ 'SELECT * FROM profile_triggers': [], 'SELECT data_points_json, events_json': [{ data_points_json: '{broken', events_json: null }] });
    await loadProfileForRoast(profile({ referenceRoastId: 's7' }), setpoints, profile().events);
    expect(useBackgroundCurveStore.getState().curve).toBeNull();
    expect(useAutomationStore.getState().loadedProfile?.id).toBe('p1');
    expect(console.warn).toHaveBeenCalledWith('[ProfileLoad] Failed to load reference roast as background:', expect.any(String));
  });

  it('a failed first write is reported to the editor after every write was tried', async () => {
    execute.mockImplementation(async (_map, id: string) => {
      if (id === 'airflow') throw 'Modbus exception';
      return 'written';
    });
    await expect(loadProfileForRoast(profile(), setpoints, profile().events)).rejects.toThrow('airflow: Modbus exception');
    expect(execute).toHaveBeenCalledTimes(2);
    expect(useAutomationStore.getState().loadedProfile?.id).toBe('p1');
  });
});
