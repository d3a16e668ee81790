import '../i18n';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { RoasterRecord } from '../model/roasterRecord';
import { useConnectionStore } from '../stores/connectionStore';

const execute = vi.hoisted(() => vi.fn());
vi.mock('../automation/executeCommand', () => ({ executeCommand: execute }));
vi.mock('../bindings/shell', () => ({ hapticImpact: () => Promise.reject(new Error('refused')) }));

const { CompactSwitchButtons, SwitchCards } = await import('./SwitchControls');

const switchCommandMap = {
  protocol: 'modbus',
  commands: [
    { id: 'cooling_on', labelKey: 'cooling_on', category: 'button', group: 'cooling', displayOrder: 2, address: 1 },
    { id: 'machine_on', labelKey: 'machine_on', category: 'button', group: 'machine', displayOrder: 0, address: 2 },
    { id: 'hidden', labelKey: 'custom:Hidden', category: 'button', visible: false, address: 3 },
    { id: 'horn', labelKey: 'custom:Horn', category: 'button', displayOrder: 1, address: 4, value: 7 },
    { id: 'machine_off', labelKey: 'machine_off', category: 'button', group: 'machine', displayOrder: 3, address: 2, inverted: true },
  ],
};

function connect(status: 'connected' | 'disconnected', map: unknown = switchCommandMap) {
  useConnectionStore.setState({ status, activeRoaster: { id: 'r1', name: 'Sim', switchCommandMap: map } as unknown as RoasterRecord });
}

describe('switch controls', () => {
  beforeEach(() => {
    execute.mockReset().mockResolvedValue('written');
    connect('connected');
  });

  it('cards show the visible switches by display order, each OFF', () => {
    render(<SwitchCards />);
    expect(screen.getAllByRole('button').map((button) => button.getAttribute('aria-label'))).toEqual(['Machine ON', 'Horn', 'Cooling ON', 'Machine OFF']);
    expect(screen.getAllByText('OFF')).toHaveLength(4);
  });

  it('buttons are grouped in the order of each group’s first member, under the group’s name', () => {
    const { container } = render(<CompactSwitchButtons />);
    const groups = [...container.firstElementChild!.children].map((group) => within(group as HTMLElement).getAllByText(/./).map((node) => node.textContent));
    expect(groups).toEqual([['Machine', 'Machine ON', 'Machine OFF'], ['Horn'], ['Cooling', 'Cooling ON']]);
  });

  it.each([
    ['a card', SwitchCards, 'SwitchCard'],
    ['a button', CompactSwitchButtons, 'CompactSwitchButton'],
  ])('pressing %s writes its fixed value, else 1; a failure is logged and the control comes back', async (_kind, Controls, tag) => {
    render(<Controls />);
    fireEvent.click(screen.getByRole('button', { name: 'Horn' }));
    fireEvent.click(screen.getByRole('button', { name: 'Machine ON' }));
    await act(async () => {});
    expect(execute.mock.calls.map((call) => call.slice(1))).toEqual([
      ['horn', 7],
      ['machine_on', 1],
    ]);
    execute.mockRejectedValueOnce('Modbus exception');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    fireEvent.click(screen.getByRole('button', { name: 'Horn' }));
    await act(async () => {});
    expect(warn).toHaveBeenCalledWith(`[${tag}] horn failed:`, 'Modbus exception');
    expect(screen.getByRole('button', { name: 'Horn' })).toHaveProperty('disabled', false);
  });

  it('a press is ignored while its write runs', async () => {
    let finish: (value: string) => void = () => {};
    execute.mockReturnValueOnce(new Promise((resolve) => (finish = resolve)));
    render(<SwitchCards />);
    const horn = screen.getByRole('button', { name: 'Horn' });
    fireEvent.click(horn);
    fireEvent.click(horn);
    expect(horn).toHaveProperty('disabled', true);
    await act(async () => finish('written'));
    expect(execute).toHaveBeenCalledTimes(1);
    expect(horn).toHaveProperty('disabled', false);
  });

  it('without a connection the controls are disabled; without a switch map there is a plain text', () => {
    connect('disconnected');
    render(<SwitchCards />);
    expect(screen.getAllByRole('button').every((button) => (button as HTMLButtonElement).disabled)).toBe(true);
    act(() => connect('connected', { protocol: 'modbus', commands: [{ id: 'x', category: 'button', visible: false }] }));
    expect(screen.getByText('No roaster selected')).toBeTruthy();
  });
});
