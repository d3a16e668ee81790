import { describe, expect, it, vi } from 'vitest';
import type { ScanChange } from '../bindings/events';

vi.mock('../bindings/device', () => ({ startRegisterScan: vi.fn(), stopRegisterScan: vi.fn() }));
vi.mock('../bindings/events', () => ({}));

const { filterChanges, formatScanValue } = await import('./scanFilters');
const { useRegisterScanStore, MAX_SCAN_CHANGES } = await import('../stores/registerScanStore');
const device = await import('../bindings/device');

const change = (address: number, oldValue: number | null, newValue: number | null, changeType: ScanChange['changeType'] = 'gradual'): ScanChange => ({
  address,
  area: 'holding',
  dbNumber: null,
  oldValue,
  newValue,
  changeType,
  timestamp: 0,
});
const noFilter = { includeAddresses: '', excludeAddresses: '', valueMin: '', valueMax: '' };
const addresses = (list: ScanChange[]) => list.map((c) => c.address);

describe('scan result filters', () => {
  const changes = [change(80, 1, 2), change(82, 0, 1, 'binary'), change(50, 5, 12, 'significant'), change(100, 3, 7)];

  it.each([
    ['all', noFilter, [80, 82, 50, 100]],
    ['binary', noFilter, [82]],
    ['significant', noFilter, [82, 50]],
    ['all', { ...noFilter, includeAddresses: '80, 82, word' }, [80, 82]],
    ['all', { ...noFilter, includeAddresses: '80, 82', excludeAddresses: '82' }, [80]],
    ['all', { ...noFilter, valueMin: '10' }, [50]],
    ['all', { ...noFilter, valueMax: '4' }, [80, 82, 100]],
  ] as const)('type %s with %j', (filter, resultFilter, shown) => {
    expect(addresses(filterChanges(changes, filter, resultFilter))).toEqual(shown);
  });

  it('never hides a change for a missing value', () => {
    expect(addresses(filterChanges([change(1, null, null)], 'all', { ...noFilter, valueMin: '10', valueMax: '0' }))).toEqual([1]);
  });

  it.each([
    [1.23456, 'float', '1.2346'],
    [1.23456, 'int', '1.2'],
    [2, 'float', '2'],
    [null, 'int', ''],
  ] as const)('prints %s as %j for %s scans', (value, dataType, text) => expect(formatScanValue(value, dataType)).toBe(text));
});

describe('register scan store', () => {
  it('keeps the last 500 changes', () => {
    const store = useRegisterScanStore.getState();
    for (let i = 0; i < MAX_SCAN_CHANGES + 1; i++) store.addChange(change(i, 0, 1));
    const kept = useRegisterScanStore.getState().changes;
    expect(kept).toHaveLength(500);
    expect(kept[0].address).toBe(1);
    expect(kept.at(-1)!.address).toBe(500);
  });

  it('stops in the interface even when the back end refuses the stop', async () => {
    vi.mocked(device.stopRegisterScan).mockRejectedValueOnce('Not connected to a roaster');
    useRegisterScanStore.setState({ isScanning: true });
    await expect(useRegisterScanStore.getState().stopScan()).rejects.toBe('Not connected to a roaster');
    expect(useRegisterScanStore.getState().isScanning).toBe(false);
  });
});
