import { readFileSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';
import { channelsToRegisterMap, fromAdminRow } from '../cloud/presetRows';
import { mergePreset, presetProblems } from './presetMerge';
import type { RoasterPreset } from '../model/roasterPreset';
import { roasterFromRow } from '../model/roasterRecord';

const shipped = JSON.parse(readFileSync(new URL('../../../service/presets/default-presets.json', import.meta.url), 'utf8'));

describe('hosted preset rows', () => {
  it('reads the shipped presets into valid presets with register and command maps', () => {
    const presets: RoasterPreset[] = shipped.roaster_presets.map(fromAdminRow);
    for (const preset of presets) expect(presetProblems(preset)).toEqual([]);
    const simulator = presets.find((preset) => preset.protocol === 'modbus')!;
    expect(simulator).toMatchObject({ source: 'built-in', defaultPort: 502, samplingInterval: 1000, heatSource: 'electric' });
    expect(simulator.registerMap).toMatchObject({
      protocol: 'modbus',
      functionCode: 3,
      sensors: {
        bt: { address: 0, dataType: 'f32', functionCode: 4, unit: '°C', scale: 1, offset: 0 },
        burner: { address: 0, dataType: 'i16', functionCode: 3, unit: '%' },
      },
    });
    expect(simulator.controlCommandMap?.commands.map((command) => command.id)).toEqual(['burner', 'airflow', 'drum']);
  });

  it('keys channels by code, then by known name, then custom with a counter', () => {
    const map = channelsToRegisterMap(
      [
        { name: 'BT', enabled: true, start: 0, data_type: 'float', db: 1 },
        { name: 'BT', enabled: true, start: 4, data_type: 'float', db: 1 },
        { name: 'Mystery', enabled: true, start: 8, data_type: 'integer', db: 1 },
        { code: 'et', name: 'Air', enabled: true, start: 12, data_type: 'integer', db: 1 },
      ],
      's7',
    );
    expect(Object.keys(map!.sensors as object)).toEqual(['bt', 'custom1', 'custom2', 'et']);
    expect((map!.sensors as Record<string, { dbNumber: number }>).et.dbNumber).toBe(1);
  });

  it('takes the most frequent Modbus function code and warns about a channel without one', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const channel = (code: string, fc?: number) => ({ code, name: code, enabled: true, start: 0, data_type: 'integer', function_code: fc });
    const map = channelsToRegisterMap([channel('a', 3), channel('b', 4), channel('c', 4), channel('d')], 'modbus');
    expect(map!.functionCode).toBe(4);
    expect(warn).toHaveBeenCalledWith('[preset-sync] Modbus sensor "d" missing function_code — configure in admin');
    expect(channelsToRegisterMap([], 'modbus')).toBeUndefined();
    warn.mockRestore();
  });

  it.each([
    ['hotAir', 'hot-air'],
    ['electric', 'electric'],
    ['steam', 'gas'],
  ])('heat source %s reads as %s', (stored, read) => expect(fromAdminRow({ id: 'x', heat_source: stored }).heatSource).toBe(read));
});

describe('preset checks before a connect uses it', () => {
  const base = fromAdminRow(shipped.roaster_presets[0]);
  const sensors = base.registerMap!.sensors as Record<string, Record<string, unknown>>;
  const withSensor = (patch: Record<string, unknown>): RoasterPreset => ({
    ...base,
    registerMap: { ...base.registerMap, sensors: { ...sensors, bt: { ...sensors.bt, ...patch } } },
  });

  it.each([
    ['an address beyond 65535', withSensor({ address: 70000 }), /sensors.bt.address/],
    ['a fractional address', withSensor({ address: 1.5 }), /sensors.bt.address/],
    ['a non-finite scale', withSensor({ scale: Number.NaN }), /sensors.bt.scale/],
    ['an unknown sensor key', withSensor({ formula: 'x*2' }), /sensors.bt.formula unknown/],
    ['an unknown protocol', { ...base, registerMap: { protocol: 'http', sensors: {} } }, /protocol unknown/],
    [
      'a slider with an infinite scale',
      { ...base, controlCommandMap: { protocol: 'modbus', commands: [{ id: 'burner', scale: Infinity }] } },
      /controlCommandMap.commands\[0\].scale/,
    ],
    ['a port of 0', { ...base, defaultPort: 0 }, /port invalid/],
  ])('refuses %s', (_, preset, problem) => {
    expect(presetProblems(preset as RoasterPreset).join('\n')).toMatch(problem);
  });

  it('takes the preset maps, and keeps the roaster’s own where the preset has none', () => {
    const roaster = roasterFromRow({
      id: 'r',
      register_map: '{"protocol":"modbus","sensors":{"bt":{"enabled":true,"address":9,"dataType":"u16","scale":10}}}',
      sampling_interval: 250,
      default_port: null,
    });
    const merged = mergePreset(roaster, base);
    expect(merged.registerMap).toBe(base.registerMap);
    expect(merged.samplingInterval).toBe(250);
    expect(merged.wifiSamplingInterval).toBe(1000);
    expect(merged.externalSamplingInterval).toBe(1000);
    expect(merged.defaultPort).toBe(502);
    const mapless = mergePreset(roaster, { ...base, registerMap: undefined, controlCommandMap: undefined });
    expect(mapless.registerMap).toBe(roaster.registerMap);
  });
});
