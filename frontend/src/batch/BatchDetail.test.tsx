import '../i18n';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useSessionStore } from '../stores/sessionStore';
import type { RoastSession } from '../model/roastSession';

const db = vi.hoisted(() => ({ query: vi.fn(), execute: vi.fn() }));
vi.mock('../bindings/database', () => ({ dbQuery: db.query, dbExecute: db.execute }));
vi.mock('./products', () => ({ loadActiveProducts: async () => [] }));
vi.mock('./BatchChart', () => ({ BatchChart: () => null }));

const { BatchDetail, SESSION_EDIT_SQL } = await import('./BatchDetail');
const { SESSION_DETAIL_SQL } = await import('../model/sessionRows');
const { useBatches } = await import('./useBatches');

// As the list reads it: without the product, which the stored row keeps behind the points.
const listed: RoastSession = {
  id: 's1',
  name: 'Morning batch',
  startTime: '2026-03-05T09:00:00.000Z',
  createdAt: '2026-03-05T09:00:00.000Z',
  updatedAt: '2026-03-05T09:10:00.000Z',
  notes: '',
  chargeWeight: 12000,
};

function Detail() {
  const { selectedSession, loadSessionDetail } = useBatches();
  return selectedSession ? <BatchDetail session={selectedSession} onBack={() => {}} loadDetail={loadSessionDetail} /> : null;
}

async function renameAndSave() {
  render(<Detail />);
  await waitFor(() => expect(db.query).toHaveBeenCalledWith(SESSION_DETAIL_SQL, ['s1']));
  await act(async () => {});
  fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Morning batch, corrected' } });
}

describe('batch detail product', () => {
  beforeEach(() => {
    db.query.mockReset();
    db.execute.mockReset().mockResolvedValue({ rowsAffected: 1 });
    useSessionStore.setState({ sessions: [listed] });
    useSessionStore.getState().selectSession(listed);
  });

  it('a corrected name keeps the product the detail read from the stored row', async () => {
    db.query.mockImplementation(async (sql: string) =>
      sql === SESSION_DETAIL_SQL ? [{ data_points_json: '[]', product_id: 'p1', product_name: 'House blend' }] : [],
    );
    await renameAndSave();
    expect((screen.getByLabelText('Product') as HTMLSelectElement).value).toBe('p1');
    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    await waitFor(() => expect(db.execute).toHaveBeenCalledTimes(1));
    const [sql, params] = db.execute.mock.calls[0];
    expect(sql).toBe(SESSION_EDIT_SQL);
    expect([params[0], params[7], params[8]]).toEqual(['Morning batch, corrected', 'p1', 'House blend']);
    expect(useSessionStore.getState().selectedSession).toMatchObject({ name: 'Morning batch, corrected', productId: 'p1', productName: 'House blend' });
  });

  it('offers no save while the product is unknown, so a failed read never erases it', async () => {
    db.query.mockImplementation(async (sql: string) => {
      if (sql === SESSION_DETAIL_SQL) throw new Error('database is locked');
      return [];
    });
    await renameAndSave();
    expect(screen.getByLabelText('Product')).toHaveProperty('disabled', true);
    expect(screen.queryByRole('button', { name: 'Save Changes' })).toBeNull();
    expect(db.execute).not.toHaveBeenCalled();
  });
});
