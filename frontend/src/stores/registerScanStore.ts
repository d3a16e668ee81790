import { create } from 'zustand';
import type { UnlistenFn } from '../bridge';
import { startRegisterScan, stopRegisterScan, type ScanRequest } from '../bindings/device';
import {
  onRegisterScanChange,
  onRegisterScanSnapshot,
  onRegisterScanStatus,
  type ScanChange,
  type ScanProgress,
  type ScanStatus,
} from '../bindings/events';

export const MAX_SCAN_CHANGES = 500;

export type ScanTypeFilter = 'all' | 'binary' | 'significant';
export interface ScanResultFilter {
  includeAddresses: string;
  excludeAddresses: string;
  valueMin: string;
  valueMax: string;
}

export const DEFAULT_SCAN_CONFIG: ScanRequest = {
  protocol: 'modbus',
  unitId: 1,
  functionCode: 3,
  area: 'db',
  dbNumber: 1,
  dataType: 'int',
  startAddress: 0,
  endAddress: 999,
  scanIntervalMs: 200,
};

export interface RegisterScanState {
  isScanning: boolean;
  config: ScanRequest;
  changes: ScanChange[];
  filter: ScanTypeFilter;
  resultFilter: ScanResultFilter;
  status: ScanStatus | null;
  snapshot: ScanProgress | null;
  unlisteners: UnlistenFn[];
  setConfig(partial: Partial<ScanRequest>): void;
  subscribe(): Promise<void>;
  unsubscribe(): void;
  startScan(): Promise<void>;
  stopScan(): Promise<void>;
  addChange(change: ScanChange): void;
  clearChanges(): void;
  setFilter(filter: ScanTypeFilter): void;
  setResultFilter(partial: Partial<ScanResultFilter>): void;
}

export const useRegisterScanStore = create<RegisterScanState>()((set, get) => ({
  isScanning: false,
  config: DEFAULT_SCAN_CONFIG,
  changes: [],
  filter: 'all',
  resultFilter: { includeAddresses: '', excludeAddresses: '', valueMin: '', valueMax: '' },
  status: null,
  snapshot: null,
  unlisteners: [],
  setConfig: (partial) => set((state) => ({ config: { ...state.config, ...partial } })),
  subscribe: async () => {
    get().unsubscribe();
    const unlisteners = [
      await onRegisterScanChange((change) => get().addChange(change)),
      await onRegisterScanStatus((status) =>
        set(status.status === 'stopped' || status.status === 'error' ? { status, isScanning: false } : { status }),
      ),
      await onRegisterScanSnapshot((snapshot) => set({ snapshot })),
    ];
    set({ unlisteners });
  },
  unsubscribe: () => {
    for (const unlisten of get().unlisteners) unlisten();
    set({ unlisteners: [] });
  },
  startScan: async () => {
    await get().subscribe();
    await startRegisterScan(get().config);
    set({ isScanning: true, changes: [] });
  },
  stopScan: async () => {
    // The scan is stopped in the interface even when the back end's answer
    // fails (for example after the connection was lost), so Stop never sticks.
    try {
      await stopRegisterScan();
    } finally {
      set({ isScanning: false });
      get().unsubscribe();
    }
  },
  addChange: (change) =>
    set((state) => {
      const changes = [...state.changes, change];
      return { changes: changes.length > MAX_SCAN_CHANGES ? changes.slice(changes.length - MAX_SCAN_CHANGES) : changes };
    }),
  clearChanges: () => set({ changes: [] }),
  setFilter: (filter) => set({ filter }),
  setResultFilter: (partial) => set((state) => ({ resultFilter: { ...state.resultFilter, ...partial } })),
}));
