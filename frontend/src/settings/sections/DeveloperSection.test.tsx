import i18n from '../../i18n';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const backend = vi.hoisted(() => ({ start: vi.fn(), stop: vi.fn() }));
vi.mock('../../bindings/device', () => ({ startRegisterScan: backend.start, stopRegisterScan: backend.stop }));
vi.mock('../../bindings/events', () => ({
  onRegisterScanChange: async () => () => {},
  onRegisterScanSnapshot: async () => () => {},
  onRegisterScanStatus: async () => () => {},
}));

import { useConnectionStore } from '../../stores/connectionStore';
import { DEFAULT_SCAN_CONFIG, useRegisterScanStore } from '../../stores/registerScanStore';
import { DeveloperSection } from './DeveloperSection';

beforeEach(async () => {
  vi.clearAllMocks();
  await i18n.changeLanguage('en');
  useConnectionStore.setState({ status: 'connected' });
  useRegisterScanStore.setState({ isScanning: false, config: DEFAULT_SCAN_CONFIG, changes: [] });
});

const start = () => act(async () => fireEvent.click(screen.getByRole('button', { name: /Start Scan|스캔 시작/ })));

describe('register scanner', () => {
  it('shows a refused scan start instead of only logging it', async () => {
    backend.start.mockRejectedValueOnce('Not connected to a roaster');
    render(<DeveloperSection />);
    await start();
    expect(screen.getByRole('alert').textContent).toBe('Not connected to a roaster');
    expect(useRegisterScanStore.getState().isScanning).toBe(false);
  });

  it('refuses an end address below the start address without asking the back end', async () => {
    useRegisterScanStore.setState({ config: { ...DEFAULT_SCAN_CONFIG, startAddress: 100, endAddress: 50 } });
    render(<DeveloperSection />);
    await start();
    expect(backend.start).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe('The end address must not be below the start address');
  });

  it('names the float data type in the interface language', async () => {
    await i18n.changeLanguage('ko');
    useRegisterScanStore.setState({ config: { ...DEFAULT_SCAN_CONFIG, protocol: 's7' } });
    render(<DeveloperSection />);
    expect(screen.getByText('실수')).toBeTruthy();
    expect(screen.queryByText('Float')).toBeNull();
  });
});
