import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useBeanStore, type BeanRecord } from '../stores/beanStore';

const db = vi.hoisted(() => ({ dbQuery: vi.fn(), dbExecute: vi.fn(), dbExecuteBatch: vi.fn() }));
vi.mock('../bindings/database', () => db);

const { beanFromRow, createBean, deleteBean, loadBeans, updateBean, BEAN_INSERT_SQL, BEAN_UPDATE_SQL } = await import('./beanOperations');

const row = {
  id: 'b1', name: 'Kochere', origin: 'Ethiopia', farm: null, variety: 'Heirloom', process: 'washed', grade: null, altitude: 1900,
  harvest_date: '2025-01', moisture: 10.5, density: null, screen_size: 15, supplier: null, purchase_price: 12.5, notes: null,
  created_at: '2025-03-01 10:00:00', updated_at: '2025-03-02T08:00:00.000Z',
};

const bean = (id: string, name = id): BeanRecord => ({ id, name, origin: 'Kenya', process: 'washed', notes: '', createdAt: '', updatedAt: '' });

describe('beans', () => {
  beforeEach(() => {
    vi.resetAllMocks();
    db.dbExecute.mockResolvedValue({ rowsAffected: 1, lastInsertId: 0 });
    useBeanStore.setState({ beans: [], selectedBean: null, isLoading: false, error: null });
  });

  it('a row becomes a record: snake-case columns, NULL absent, notes empty, database times in ISO form', () => {
    expect(beanFromRow(row)).toEqual({
      id: 'b1', name: 'Kochere', origin: 'Ethiopia', farm: undefined, variety: 'Heirloom', process: 'washed', grade: undefined, altitude: 1900,
      harvestDate: '2025-01', moisture: 10.5, density: undefined, screenSize: 15, supplier: undefined, purchasePrice: 12.5, notes: '',
      createdAt: '2025-03-01T10:00:00Z', updatedAt: '2025-03-02T08:00:00.000Z',
    });
  });

  it('loading fills the store newest first; a failure lands in the store error and ends loading', async () => {
    db.dbQuery.mockResolvedValueOnce([row]);
    await loadBeans();
    expect(db.dbQuery).toHaveBeenCalledWith('SELECT * FROM beans ORDER BY created_at DESC');
    expect(useBeanStore.getState().beans.map((b) => b.id)).toEqual(['b1']);
    db.dbQuery.mockRejectedValueOnce('no such table: beans');
    await loadBeans();
    expect(useBeanStore.getState()).toMatchObject({ error: 'no such table: beans', isLoading: false });
  });

  it('create writes NULL for absent optional fields and puts the bean first; update and delete follow the selection', async () => {
    useBeanStore.setState({ beans: [bean('old')] });
    const created = await createBean({ name: 'Huila', origin: 'Colombia', process: 'natural', altitude: 1700, notes: '' });
    expect(db.dbExecute).toHaveBeenCalledWith(BEAN_INSERT_SQL, [
      created.id, 'Huila', 'Colombia', null, null, 'natural', null, 1700, null, null, null, null, null, null, '',
    ]);
    expect(created.createdAt).toBe(created.updatedAt);
    expect(useBeanStore.getState().beans.map((b) => b.name)).toEqual(['Huila', 'old']);

    useBeanStore.getState().selectBean(created);
    const renamed = await updateBean({ ...created, name: 'Huila Supremo' });
    const params = db.dbExecute.mock.calls[1][1];
    expect(db.dbExecute.mock.calls[1][0]).toBe(BEAN_UPDATE_SQL);
    expect([params[0], params[1], params[15]]).toEqual([created.id, 'Huila Supremo', renamed.updatedAt]);
    expect(useBeanStore.getState().selectedBean?.name).toBe('Huila Supremo');

    await deleteBean(created.id);
    expect(db.dbExecute).toHaveBeenLastCalledWith('DELETE FROM beans WHERE id = ?1', [created.id]);
    expect(useBeanStore.getState()).toMatchObject({ selectedBean: null, beans: [bean('old')] });
  });

  it('a failed write leaves the store as it was', async () => {
    db.dbExecute.mockRejectedValue('UNIQUE constraint failed');
    await expect(createBean({ name: 'x', origin: 'y', process: 'washed', notes: '' })).rejects.toBe('UNIQUE constraint failed');
    await expect(deleteBean('old')).rejects.toBe('UNIQUE constraint failed');
    expect(useBeanStore.getState().beans).toEqual([]);
  });
});
