import { describe, expect, it } from 'vitest';
import type { RoasterRecord } from '../model/roasterRecord';
import { collectDeviceInfo, platformOf } from './deviceInfo';

describe('device information', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit', 'macos', 'macOS 10.15.7'],
    ['Mozilla/5.0 (iPad; CPU OS 17_2 like Mac OS X)', 'ios', 'iOS 17.2'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'windows', 'Windows 10.0'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'linux', ''],
    ['curl/8', 'unknown', ''],
  ])('%s → %s', (ua, platform, osVersion) => {
    expect(platformOf(ua)).toEqual({ platform, osVersion });
  });

  it('names the link the roaster was reached through', () => {
    const env = { userAgent: 'X11; Linux', screenWidth: 1024, screenHeight: 768 };
    const lan = { name: 'Shop', model: 'R5', protocol: 'modbus', ipAddress: '10.0.0.5', useExternalAccess: false } as RoasterRecord;
    expect(collectDeviceInfo(lan, 500, env)).toMatchObject({ connectionMode: 'lan', connectedIp: '10.0.0.5', screenSize: '1024x768', roasterModel: 'R5' });
    expect(collectDeviceInfo({ ...lan, wifiAddress: '192.168.1.9' }, 500, env)).toMatchObject({ connectionMode: 'wifi', connectedIp: '192.168.1.9' });
    expect(collectDeviceInfo({ ...lan, useExternalAccess: true, externalAccessUrl: 'r.example' }, 500, env)).toMatchObject({ connectionMode: 'external' });
    expect(collectDeviceInfo(null, null, env)).toMatchObject({ connectionMode: 'none', connectedIp: null, roasterName: null });
  });
});
