import '../i18n';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { RoasterPreset } from '../model/roasterPreset';
import type { RoasterRecord } from '../model/roasterRecord';

const service = vi.hoisted(() => ({ preset: vi.fn(), builtIn: [] as unknown[], update: vi.fn(), reconnect: vi.fn() }));
vi.mock('../cloud/presetSync', () => ({ fetchPresetById: service.preset, pullBuiltInPresets: async () => service.builtIn }));
vi.mock('./useRoasters', () => ({ updateRoaster: service.update }));
vi.mock('../connection/autoConnect', () => ({ reconnectActiveRoaster: service.reconnect }));
vi.mock('./ManufacturerLogo', () => ({ ManufacturerLogo: () => null }));

import { useConnectionStore } from '../stores/connectionStore';
import { RoasterForm } from './RoasterForm';

const workingMap = { protocol: 'modbus', sensors: { bt: { enabled: true, address: 0, dataType: 'f32', scale: 1 } } };
const preset = (extra: Partial<RoasterPreset> = {}): RoasterPreset => ({
  id: 'p',
  name: 'Simulator preset',
  manufacturer: 'Maker',
  model: 'M1',
  capacity: 1,
  heatSource: 'electric',
  connectionType: 'ethernet',
  protocol: 'modbus',
  source: 'built-in',
  createdAt: '2026-12-01T00:00:00.000Z',
  updatedAt: '2026-12-01T00:00:00.000Z',
  defaultPort: 502,
  samplingInterval: 1000,
  ...extra,
});
const roaster = (extra: Partial<RoasterRecord> = {}): RoasterRecord => ({
  id: 'r',
  name: 'Simulator',
  manufacturer: 'Maker',
  model: 'M1',
  capacity: 1,
  heatSource: 'electric',
  connectionType: 'ethernet',
  protocol: 'modbus',
  ipAddress: '127.0.0.1',
  defaultPort: 5020,
  samplingInterval: 250,
  presetId: 'p',
  registerMap: workingMap,
  useExternalAccess: false,
  isActive: false,
  createdAt: '2026-12-01T00:00:00.000Z',
  updatedAt: '2026-12-01T00:00:00.000Z',
  ...extra,
});
const active = roaster({ id: 'other', name: 'Running', isActive: true });

beforeEach(() => {
  vi.clearAllMocks();
  service.builtIn = [preset()];
  service.update.mockImplementation(async (record: RoasterRecord) => record);
  useConnectionStore.setState({ status: 'connected', activeRoaster: active });
});

const open = async (record: RoasterRecord | null) => {
  render(<RoasterForm roaster={record} onClose={() => {}} onCreate={async () => {}} onUpdate={async () => {}} />);
  await screen.findByText('Simulator preset');
};
const reload = () => act(async () => fireEvent.click(screen.getByRole('button', { name: /Reload preset|프리셋 다시 로드/ })));

describe('reload preset', () => {
  it('keeps a working map the preset lacks, shows the stored port, and leaves another roaster’s connection alone', async () => {
    service.preset.mockResolvedValue(preset({ registerMap: undefined }));
    await open(roaster());
    await reload();
    await waitFor(() => expect(service.update).toHaveBeenCalledTimes(1));
    expect(service.update.mock.calls[0][0]).toMatchObject({ registerMap: workingMap, defaultPort: 502, samplingInterval: 1000 });
    expect((screen.getByRole('textbox', { name: /^(Port|포트)$/ }) as HTMLInputElement).value).toBe('502');
    expect(service.reconnect).not.toHaveBeenCalled();
    expect(useConnectionStore.getState().activeRoaster?.id).toBe('other');
  });

  it('reconnects when the form’s roaster is the active one', async () => {
    service.preset.mockResolvedValue(preset());
    useConnectionStore.setState({ activeRoaster: roaster({ isActive: true }) });
    await open(roaster({ isActive: true }));
    await reload();
    await waitFor(() => expect(service.reconnect).toHaveBeenCalledTimes(1));
  });

  it('refuses a preset whose map is out of range and says so', async () => {
    const bad = { protocol: 'modbus', sensors: { bt: { enabled: true, address: 70000, dataType: 'f32', scale: 1 } } };
    service.preset.mockResolvedValue(preset({ registerMap: bad }));
    await open(roaster());
    await reload();
    expect(await screen.findByRole('alert')).toBeTruthy();
    expect(service.update).not.toHaveBeenCalled();
  });
});

describe('choosing a preset', () => {
  it('refuses a preset whose map is out of range', async () => {
    const bad = { protocol: 'modbus', sensors: { bt: { enabled: true, address: 70000, dataType: 'f32', scale: 1 } } };
    service.builtIn = [preset({ id: 'bad', name: 'Broken preset', manufacturer: 'Other', registerMap: bad })];
    render(<RoasterForm roaster={null} onClose={() => {}} onCreate={async () => {}} onUpdate={async () => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Select a preset...' }));
    fireEvent.click(await screen.findByRole('option', { name: /Broken preset/ }));
    expect(await screen.findByRole('alert')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Select a preset...' })).toBeTruthy();
  });
});
