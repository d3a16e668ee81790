import '../i18n';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';

const create = vi.hoisted(() => vi.fn());
vi.mock('./profileOperations', () => ({ createProfile: create }));
vi.mock('../batch/products', async (original) => ({
  ...(await original<typeof import('../batch/products')>()),
  loadActiveProducts: async () => [
    { productId: 'p-kenya', productName: 'Kenya AA', productCode: 'KE-01' },
    { productId: 'p-house', productName: 'House Blend', productCode: null },
  ],
}));

const { CreateProfileDialog } = await import('./CreateProfileDialog');

async function fillAndCreate(fields: { product: string; start: string; loss: string }) {
  const onCreated = vi.fn();
  render(<CreateProfileDialog roasters={[{ id: 'r1', name: '', model: 'Sim 1' }]} onClose={() => {}} onCreated={onCreated} />);
  fireEvent.change(screen.getByLabelText('Profile Name *'), { target: { value: '  Ethiopia  ' } });
  const product = screen.getByLabelText('Product');
  await waitFor(() => expect(product.querySelectorAll('option')).toHaveLength(3));
  fireEvent.change(product, { target: { value: fields.product } });
  fireEvent.change(screen.getByLabelText(/^Start Weight/), { target: { value: fields.start } });
  fireEvent.change(screen.getByLabelText('Expected Weight Loss (%)'), { target: { value: fields.loss } });
  fireEvent.change(screen.getByLabelText('Roaster model'), { target: { value: 'r1' } });
  fireEvent.click(screen.getByRole('button', { name: 'Create Profile' }));
  await waitFor(() => expect(onCreated).toHaveBeenCalled());
  return create.mock.calls[0][0];
}

describe('CreateProfileDialog', () => {
  beforeEach(() => {
    create.mockReset().mockImplementation(async (profile) => ({ ...profile, id: 'new', createdAt: '', updatedAt: '' }));
    useGeneralSettingsStore.setState({ weightUnit: 'kg' });
  });

  it('lists the hosted products by name and code and keeps the chosen one; 10 kg at 15 % loss ends at 8.5 kg', async () => {
    const profile = await fillAndCreate({ product: 'p-kenya', start: '10', loss: '15' });
    expect(screen.getByRole('option', { name: 'House Blend' })).toBeTruthy();
    expect(profile).toMatchObject({ name: 'Ethiopia', productId: 'p-kenya', productName: 'Kenya AA (KE-01)', roasterId: 'r1', startWeight: 10, endWeight: 8.5, expectedWeightLoss: 15 });
  });

  it('a product without code is named alone; pounds are stored as kilograms', async () => {
    useGeneralSettingsStore.setState({ weightUnit: 'lb' });
    const profile = await fillAndCreate({ product: 'p-house', start: '10', loss: '' });
    expect(profile).toMatchObject({ productId: 'p-house', productName: 'House Blend', endWeight: undefined });
    expect(profile.startWeight).toBeCloseTo(4.5359237, 12);
  });
});
