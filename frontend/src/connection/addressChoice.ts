import type { RoasterRecord } from '../model/roasterRecord';

export interface RoasterRoute {
  kind: 'external' | 'wifi' | 'lan';
  address?: string;
  port?: number;
  pollIntervalMs?: number;
}

/** Where a connect goes: external access when set up, else the Wi-Fi address, else the LAN host. */
export function routeOf(roaster: RoasterRecord): RoasterRoute {
  if (roaster.useExternalAccess && roaster.externalAccessUrl) {
    return {
      kind: 'external',
      address: roaster.externalAccessUrl,
      port: roaster.externalPort,
      pollIntervalMs: roaster.externalSamplingInterval,
    };
  }
  if (roaster.wifiAddress) {
    return { kind: 'wifi', address: roaster.wifiAddress, port: roaster.wifiPort, pollIntervalMs: roaster.wifiSamplingInterval };
  }
  return { kind: 'lan', address: roaster.ipAddress, port: roaster.defaultPort, pollIntervalMs: roaster.samplingInterval };
}
