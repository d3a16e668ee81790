// What a stored roast records about the machine and link it was made with.
import type { RoasterRecord } from '../model/roasterRecord';

export interface DeviceInfo {
  platform: 'macos' | 'ios' | 'windows' | 'linux' | 'unknown';
  osVersion: string;
  appVersion: string;
  screenSize: string;
  connectionMode: 'none' | 'external' | 'wifi' | 'lan';
  samplingIntervalMs: number | null;
  roasterName: string | null;
  roasterModel: string | null;
  roasterProtocol: string | null;
  connectedIp: string | null;
}

export const APP_VERSION = '0.1.0';

export function platformOf(userAgent: string): { platform: DeviceInfo['platform']; osVersion: string } {
  if (userAgent.includes('Macintosh')) {
    const version = /Mac OS X ([\d_.]+)/.exec(userAgent)?.[1];
    return { platform: 'macos', osVersion: version ? `macOS ${version.replace(/_/g, '.')}` : '' };
  }
  if (userAgent.includes('iPad') || userAgent.includes('iPhone')) {
    const version = /OS ([\d_]+) like Mac/.exec(userAgent)?.[1];
    return { platform: 'ios', osVersion: version ? `iOS ${version.replace(/_/g, '.')}` : '' };
  }
  if (userAgent.includes('Windows')) {
    const version = /Windows NT ([\d.]+)/.exec(userAgent)?.[1];
    return { platform: 'windows', osVersion: version ? `Windows ${version}` : '' };
  }
  return { platform: userAgent.includes('Linux') ? 'linux' : 'unknown', osVersion: '' };
}

export function collectDeviceInfo(
  roaster: RoasterRecord | null,
  samplingIntervalMs: number | null,
  environment: { userAgent: string; screenWidth: number; screenHeight: number },
): DeviceInfo {
  const { platform, osVersion } = platformOf(environment.userAgent);
  let connectionMode: DeviceInfo['connectionMode'] = 'none';
  let connectedIp: string | null = null;
  if (roaster) {
    if (roaster.useExternalAccess && roaster.externalAccessUrl) {
      connectionMode = 'external';
      connectedIp = roaster.externalAccessUrl;
    } else if (roaster.wifiAddress) {
      connectionMode = 'wifi';
      connectedIp = roaster.wifiAddress;
    } else {
      connectionMode = 'lan';
      connectedIp = roaster.ipAddress || null;
    }
  }
  return {
    platform,
    osVersion,
    appVersion: APP_VERSION,
    screenSize: `${environment.screenWidth}x${environment.screenHeight}`,
    connectionMode,
    samplingIntervalMs,
    roasterName: roaster?.name ?? null,
    roasterModel: roaster?.model ?? null,
    roasterProtocol: roaster?.protocol ?? null,
    connectedIp,
  };
}
