import '../i18n';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../cloud/authStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { useRoastingStore } from '../stores/roastingStore';
import { HandoffBanner } from './HandoffBanner';
import { HandoffButton, MonitoringBanner } from './HandoffButton';

const calls = vi.hoisted(() => ({ initiate: vi.fn(), cancel: vi.fn(), accept: vi.fn(), reject: vi.fn(), retain: vi.fn(), release: vi.fn() }));
vi.mock('../cloudClient/cloudClient', () => ({
  cloudClient: { auth: { onAuthStateChange: () => ({ data: { subscription: { unsubscribe() {} } } }) } },
}));
vi.mock('./handoffController', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./handoffController')>()),
  initiateHandoff: calls.initiate,
  cancelHandoff: calls.cancel,
  acceptHandoff: calls.accept,
  rejectHandoff: calls.reject,
  retainReceiverPolling: (...args: unknown[]) => {
    calls.retain(...args);
    return calls.release;
  },
}));
const { useHandoffRequestStore } = await import('./handoffController');

beforeEach(() => {
  Object.values(calls).forEach((f) => f.mockClear());
  useRoastingStore.getState().reset();
  useHandoffRequestStore.setState({ pendingContext: null });
  useGeneralSettingsStore.setState({ liveHandoffEnabled: true });
  useAuthStore.setState({ isAuthenticated: true });
});

describe('receiver polling', () => {
  it('runs only while the setting is on, someone is signed in and nothing is recorded here', () => {
    render(<HandoffBanner />);
    expect(calls.retain).toHaveBeenCalledTimes(1);
    act(() => useRoastingStore.getState().startRoasting({ id: 's1' }));
    expect(calls.release).toHaveBeenCalledTimes(1);
    act(() => useRoastingStore.getState().stopRoasting());
    expect(calls.retain).toHaveBeenCalledTimes(2);
    act(() => useAuthStore.setState({ isAuthenticated: false }));
    act(() => useGeneralSettingsStore.setState({ liveHandoffEnabled: false }));
    act(() => useAuthStore.setState({ isAuthenticated: true }));
    expect(calls.release).toHaveBeenCalledTimes(2);
    expect(calls.retain).toHaveBeenCalledTimes(2);
  });
});

describe('HandoffButton', () => {
  it('is hidden until a signed-in recording with the setting on can be handed over', () => {
    const { container } = render(<HandoffButton />);
    expect(container.innerHTML).toBe('');
    act(() => useRoastingStore.getState().startRoasting({ id: 's1' }));
    expect(screen.getByRole('button', { name: 'Handoff' })).toBeTruthy();
    act(() => useGeneralSettingsStore.setState({ liveHandoffEnabled: false }));
    expect(screen.queryByRole('button', { name: 'Handoff' })).toBeNull();
  });

  it('asks first, then starts; waiting offers a cancel; monitoring names the mode', () => {
    useRoastingStore.getState().startRoasting({ id: 's1' });
    render(
      <>
        <HandoffButton />
        <MonitoringBanner />
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Handoff' }));
    expect(screen.getByRole('dialog', { name: 'Handoff to Another Device' }).textContent).toContain('switch to monitoring mode');
    fireEvent.click(screen.getByRole('button', { name: 'Reject' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(calls.initiate).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Handoff' }));
    fireEvent.click(screen.getAllByRole('button', { name: 'Handoff' })[1]);
    expect(calls.initiate).toHaveBeenCalledOnce();

    act(() => useRoastingStore.getState().setHandoffMode('waiting'));
    expect(screen.getByText('Waiting for acceptance...')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(calls.cancel).toHaveBeenCalledOnce();

    act(() => useRoastingStore.getState().setHandoffMode('monitoring'));
    expect(screen.getAllByText(/Monitoring — Roasting on/)).toHaveLength(2);
  });
});

describe('HandoffBanner', () => {
  it('shows a pending request with bean, elapsed time and its two answers', () => {
    render(<HandoffBanner />);
    expect(screen.queryByRole('alert')).toBeNull();
    act(() =>
      useHandoffRequestStore.setState({
        pendingContext: {
          session: { id: 's9', beanId: 'b-7' },
          profile: null,
          referenceCurve: null,
          roaster: null,
          eventSettings: {} as never,
          dataOffset: null,
          elapsedTime: 125,
          firstCrackTime: null,
          sourceDevice: 'desktop',
        },
      }),
    );
    const banner = screen.getByRole('alert');
    expect(banner.textContent).toContain('Roasting Handoff Request');
    expect(banner.textContent).toContain('b-7 | 02:05 elapsed | BT: —°C');
    fireEvent.click(screen.getByRole('button', { name: 'Accept & Continue Roasting' }));
    fireEvent.click(screen.getByRole('button', { name: 'Reject' }));
    expect(calls.accept).toHaveBeenCalledOnce();
    expect(calls.reject).toHaveBeenCalledOnce();
  });
});
