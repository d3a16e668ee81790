import { describe, expect, it, vi } from 'vitest';
import type { CommandMap } from '../model/commandMap';
import type { RoasterPreset } from '../model/roasterPreset';
import { presetControls, resolveTriggerRoaster, setpointCategories, type FetchPreset } from './profileRoaster';
import type { LocalRoaster } from './useLocalRoasters';

const presetControl: CommandMap = {
  protocol: 'modbus',
  commands: [
    { id: 'drum', labelKey: 'drum_speed', category: 'slider', displayOrder: 2, unit: '%', min: 0, max: 100, step: 1 },
    { id: 'burner', labelKey: 'burner', category: 'slider', displayOrder: 0, unit: '%', min: 0, max: 100, step: 5 },
    { id: 'light', labelKey: 'light', category: 'button', displayOrder: 1 },
    { id: 'air', category: 'slider' },
  ],
};
const presetSwitch: CommandMap = { protocol: 'modbus', commands: [{ id: 'cooling_on', category: 'button' }] };
const preset = { id: 'p1', controlCommandMap: presetControl, switchCommandMap: presetSwitch, registerMap: { sensors: { bt: {} } } } as unknown as RoasterPreset;

const fetchFound: FetchPreset = async (id) => (id === 'p1' ? preset : undefined);
const fetchFailing: FetchPreset = async () => Promise.reject(new Error('offline'));

const roaster = (fields: Partial<LocalRoaster>): LocalRoaster => ({ id: 'r1', name: 'Sim', model: '', ...fields });

describe('setpoint categories', () => {
  it('come from the preset control map of the roaster: sliders only, by display order, coloured by position', async () => {
    const controls = await presetControls(roaster({ presetId: 'p1', controlCommandMap: presetSwitch }), fetchFound);
    expect(controls).toEqual({ kind: 'preset', map: presetControl });
    const categories = setpointCategories(controls.kind === 'preset' ? controls.map : undefined, (key) => key.toUpperCase());
    expect(categories).toEqual([
      { key: 'burner', label: 'BURNER', unit: '%', min: 0, max: 100, step: 5, colour: '#f59e0b' },
      { key: 'air', label: 'AIR', unit: '', min: undefined, max: undefined, step: undefined, colour: '#3b82f6' },
      { key: 'drum', label: 'DRUM_SPEED', unit: '%', min: 0, max: 100, step: 1, colour: '#10b981' },
    ]);
  });

  it('colours repeat after eight', () => {
    const many: CommandMap = { protocol: 's7', commands: Array.from({ length: 9 }, (_, i) => ({ id: `c${i}`, category: 'slider', displayOrder: i })) };
    const colours = setpointCategories(many, (key) => key).map((category) => category.colour);
    expect(colours[8]).toBe(colours[0]);
    expect(new Set(colours.slice(0, 8)).size).toBe(8);
  });

  it.each([
    ['no roaster', undefined, fetchFound, { kind: 'noRoaster' }],
    ['a roaster without preset, even with maps of its own', roaster({ controlCommandMap: presetControl }), fetchFound, { kind: 'noPreset' }],
    ['a preset the service does not know', roaster({ presetId: 'gone' }), fetchFound, { kind: 'preset', map: undefined }],
    ['a preset that cannot be fetched', roaster({ presetId: 'p1' }), fetchFailing, { kind: 'preset', map: undefined }],
  ])('%s', async (_case, local, fetch, expected) => {
    expect(await presetControls(local, fetch)).toEqual(expected);
  });
});

describe('the roaster behind the trigger options', () => {
  const withMaps = roaster({ id: 'r-own', presetId: 'p1', switchCommandMap: presetSwitch, registerMap: { own: true } });
  const bare = roaster({ id: 'r-bare', presetId: 'p1' });
  const bareWithRegisters = roaster({ id: 'r-reg', presetId: 'p1', registerMap: { own: true } });
  const noPreset = roaster({ id: 'r-none' });

  it.each([
    ['a roaster with command maps is used unchanged', [withMaps], 'r-own', fetchFound, withMaps],
    ['matched by preset id too', [withMaps], 'p1', fetchFound, withMaps],
    ['a bare roaster takes the preset maps and register map', [bare], 'r-bare', fetchFound, { ...bare, controlCommandMap: presetControl, switchCommandMap: presetSwitch, registerMap: preset.registerMap }],
    ['its own register map wins over the preset one', [bareWithRegisters], 'r-reg', fetchFound, { ...bareWithRegisters, controlCommandMap: presetControl, switchCommandMap: presetSwitch }],
    ['an unreachable preset leaves the roaster alone', [bare], 'r-bare', fetchFailing, bare],
    ['no preset id and a roaster id that is no preset: the roaster alone', [noPreset], 'r-none', fetchFound, noPreset],
    ['no matching roaster: none', [withMaps], 'other', fetchFound, undefined],
  ])('%s', async (_case, roasters, roasterId, fetch, expected) => {
    expect(await resolveTriggerRoaster(roasters, roasterId, fetch)).toEqual(expected);
  });

  it('asks the service for the profile roaster id when the roaster has no preset id', async () => {
    const fetch = vi.fn(fetchFound);
    await resolveTriggerRoaster([noPreset], 'r-none', fetch);
    expect(fetch).toHaveBeenCalledWith('r-none');
  });
});
