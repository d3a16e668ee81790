import '../i18n';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useBeanStore } from '../stores/beanStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { newProfileDefaults, type ProfileRecord } from '../model/profileRecord';

const db = vi.hoisted(() => ({ dbQuery: vi.fn(), dbExecute: vi.fn(), dbExecuteBatch: vi.fn() }));
vi.mock('../bindings/database', () => db);
vi.mock('../batch/products', async (original) => ({
  ...(await original<typeof import('../batch/products')>()),
  loadActiveProducts: async () => [
    { productId: 'p-kenya', productName: 'Kenya AA', productCode: 'KE-01' },
    { productId: 'p-house', productName: 'House Blend', productCode: null },
  ],
}));

const { DetailsTab } = await import('./DetailsTab');

const profile = (fields: Partial<ProfileRecord> = {}): ProfileRecord => ({ ...newProfileDefaults(), id: 'p1', name: 'Kenya', description: '', createdAt: '', updatedAt: '', ...fields });

describe('profile details', () => {
  beforeEach(() => {
    db.dbQuery.mockReset().mockImplementation(async (sql: string) =>
      sql.startsWith('SELECT * FROM beans')
        ? [{ id: 'b1', name: 'Kochere', origin: 'Ethiopia', process: 'washed', notes: null, created_at: '2025-01-01 00:00:00', updated_at: '2025-01-01 00:00:00' }]
        : [],
    );
    useGeneralSettingsStore.setState({ weightUnit: 'kg' });
    useBeanStore.setState({ beans: [] });
  });

  it('offers the hosted products; a choice keeps its id and display name, "Select product" clears both', async () => {
    const onChange = vi.fn();
    render(<DetailsTab profile={profile()} roasters={[]} onChange={onChange} />);
    const product = screen.getByLabelText('Product');
    await waitFor(() => expect(product.querySelectorAll('option')).toHaveLength(3));
    fireEvent.change(product, { target: { value: 'p-kenya' } });
    expect(onChange).toHaveBeenLastCalledWith({ productId: 'p-kenya', productName: 'Kenya AA (KE-01)' });
    fireEvent.change(product, { target: { value: '' } });
    expect(onChange).toHaveBeenLastCalledWith({ productId: undefined, productName: undefined });
  });

  it('a stored product the list no longer has still shows by its stored name', async () => {
    render(<DetailsTab profile={profile({ productId: 'p-old', productName: 'Old Blend (OB)' })} roasters={[]} onChange={() => {}} />);
    await waitFor(() => expect(screen.getByRole('option', { name: 'House Blend' })).toBeTruthy());
    expect((screen.getByLabelText('Product') as HTMLSelectElement).selectedOptions[0].textContent).toBe('Old Blend (OB)');
  });

  it('opening the tab loads the local beans into the bean store', async () => {
    render(<DetailsTab profile={profile()} roasters={[]} onChange={() => {}} />);
    await waitFor(() => expect(useBeanStore.getState().beans.map((bean) => bean.name)).toEqual(['Kochere']));
  });

  it('start weight 12 kg with an expected loss of 15 % gives an end weight of 10.2 kg', async () => {
    const onChange = vi.fn();
    render(<DetailsTab profile={profile({ expectedWeightLoss: 15 })} roasters={[]} onChange={onChange} />);
    const start = screen.getByLabelText('Start Weight (kg)');
    fireEvent.change(start, { target: { value: '12' } });
    fireEvent.blur(start);
    expect(onChange).toHaveBeenLastCalledWith({ startWeight: 12, endWeight: 10.2 });
    expect(screen.getByLabelText('End Weight (kg)')).toHaveProperty('value', '10.2');
  });
});
