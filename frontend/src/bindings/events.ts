import { listen, type UnlistenFn } from '../bridge';

/** One raw controller block behind a point. */
export interface ReadDbResult {
  dbNumber: number;
  rawHex: string;
  byteCount: number;
  parsed: Record<string, number | null>;
}

/** The payload of "roasting:data". Temperatures may be null when the reading was not a finite number. */
export interface RoastingDataPoint {
  sessionId: string;
  timestamp: number;
  bt: number | null;
  et: number | null;
  ror: number | null;
  airRor?: number | null;
  power?: number | null;
  airflow?: number | null;
  drumSpeed?: number | null;
  pressure?: number | null;
  dbBlocks?: ReadDbResult[];
}

export interface RoastingStatus {
  status: string;
  message: string;
}
export interface ScanStatus {
  status: 'scanning' | 'stopped' | 'error';
  message: string | null;
}
export interface ScanProgress {
  total: number;
  scanned: number;
  errors: number;
}
export interface ScanChange {
  address: number;
  area: string;
  dbNumber: number | null;
  oldValue: number | null;
  newValue: number | null;
  changeType: 'binary' | 'gradual' | 'significant';
  timestamp: number;
}

// Handlers receive the payload alone; the envelope stays in the bridge.
function onPayload<T>(event: string) {
  return (handler: (payload: T) => void): Promise<UnlistenFn> =>
    listen<T>(event, (envelope) => handler(envelope.payload));
}

export const onRoastingData = onPayload<RoastingDataPoint>('roasting:data');
export const onRoastingStatus = onPayload<RoastingStatus>('roasting:status');
export const onRegisterScanChange = onPayload<ScanChange>('register-scan:change');
export const onRegisterScanStatus = onPayload<ScanStatus>('register-scan:status');
export const onRegisterScanSnapshot = onPayload<ScanProgress>('register-scan:snapshot');
