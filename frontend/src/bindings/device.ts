import { invoke } from '../bridge';

export interface ConnectRequest {
  portName?: string | null;
  baudRate?: number | null;
  protocol: string;
  ipAddress?: string | null;
  connectionType?: string | null;
  /** The register map's compact JSON text; left out when the roaster has none. */
  registerMap?: string;
  port?: number | null;
  pollIntervalMs?: number | null;
}
export interface DeviceInfo {
  manufacturer: string;
  model: string;
  firmware: string;
}
export interface ConnectResult {
  success: boolean;
  deviceInfo: DeviceInfo;
}
export interface ProbeRequest {
  ip: string;
  protocol: string;
  port?: number | null;
}
export interface ProbeResult {
  status: 'ready' | 'standby' | 'unreachable';
  detail: string;
  tcpReachable: boolean;
  protocolOk: boolean;
  latencyMs: number;
}
export interface ScanRequest {
  protocol: string;
  unitId?: number | null;
  functionCode?: number | null;
  area?: string | null;
  dbNumber?: number | null;
  dataType?: string | null;
  startAddress: number;
  endAddress: number;
  scanIntervalMs?: number | null;
}

/** The connect time limit every caller wraps `serialConnect` in. */
export const CONNECT_TIMEOUT_MS = 15_000;

/** Builds the connect request's register-map field: the compact JSON text, or no key at all. */
export function registerMapField(registerMap: unknown): { registerMap?: string } {
  return registerMap === null || registerMap === undefined ? {} : { registerMap: JSON.stringify(registerMap) };
}

export const serialListPorts = () => invoke<string[]>('serial_list_ports');
export const serialConnect = (request: ConnectRequest) => invoke<ConnectResult>('serial_connect', { request });
export const serialDisconnect = () => invoke<null>('serial_disconnect');
export const serialProbe = (request: ProbeRequest) => invoke<ProbeResult>('serial_probe', { request });
export const serialWriteDb = (request: { dbNumber: number; start: number; value: number }) =>
  invoke<null>('serial_write_db', { request });
export const serialWriteDbBool = (request: { dbNumber: number; byteOffset: number; bitOffset: number; value: boolean }) =>
  invoke<null>('serial_write_db_bool', { request });
export const serialWriteCoil = (request: { address: number; value: boolean; unitId?: number }) =>
  invoke<null>('serial_write_coil', { request });
export const serialWriteRegister = (request: { address: number; value: number; unitId?: number }) =>
  invoke<null>('serial_write_register', { request });
export const startRegisterScan = (request: ScanRequest) => invoke<null>('start_register_scan', { request });
export const stopRegisterScan = () => invoke<null>('stop_register_scan');
