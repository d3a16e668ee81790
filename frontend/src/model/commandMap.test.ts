import { describe, expect, it } from 'vitest';
import { normalizeCommandMap, parseRoasterCommandMaps } from './commandMap';

describe('normalizeCommandMap', () => {
  it('fills order, visibility and slider defaults and keeps unknown keys', () => {
    const map = normalizeCommandMap({
      protocol: 'modbus',
      extra: 1,
      commands: [
        { id: 'on', category: 'button', visible: false, custom: 'x' },
        { id: 'burner', category: 'slider', max: 80, displayOrder: 7 },
      ],
    });
    expect(map).toEqual({
      protocol: 'modbus',
      extra: 1,
      commands: [
        { id: 'on', category: 'button', visible: false, custom: 'x', displayOrder: 0 },
        { id: 'burner', category: 'slider', visible: true, displayOrder: 7, min: 0, max: 80, step: 1, scale: 1, unit: '' },
      ],
    });
  });

  it.each([[null], [{}], [{ commands: 'x' }], ['text']])('no command list (%j) gives no map', (raw) => {
    expect(normalizeCommandMap(raw)).toBeUndefined();
  });
});

describe('parseRoasterCommandMaps', () => {
  const legacy = JSON.stringify({
    protocol: 's7',
    commands: [
      { id: 'on', category: 'button' },
      { id: 'burner', category: 'slider' },
    ],
  });

  it('takes both new columns and the legacy map unnormalised', () => {
    const maps = parseRoasterCommandMaps({
      switch_command_map: JSON.stringify({ protocol: 'modbus', commands: [{ id: 'on', category: 'button' }] }),
      control_command_map: null,
      command_map: legacy,
    });
    expect(maps.switchCommandMap?.commands[0]).toEqual({ id: 'on', category: 'button', displayOrder: 0, visible: true });
    expect(maps.controlCommandMap).toBeUndefined();
    expect(maps.commandMap?.commands[1]).toEqual({ id: 'burner', category: 'slider' });
  });

  it('splits a legacy map by category, each side with its protocol', () => {
    const maps = parseRoasterCommandMaps({ switch_command_map: null, control_command_map: null, command_map: legacy });
    expect(maps.switchCommandMap).toEqual({ protocol: 's7', commands: [{ id: 'on', category: 'button', displayOrder: 0, visible: true }] });
    expect(maps.controlCommandMap?.commands[0]).toMatchObject({ id: 'burner', min: 0, max: 100, scale: 1 });
  });

  it('a legacy map of buttons only gives no control map', () => {
    const maps = parseRoasterCommandMaps({ command_map: JSON.stringify({ protocol: 's7', commands: [{ id: 'on', category: 'button' }] }) });
    expect(maps.switchCommandMap?.commands).toHaveLength(1);
    expect(maps.controlCommandMap).toBeUndefined();
  });

  it('takes preset objects and double-encoded text', () => {
    const control = { protocol: 'modbus', commands: [{ id: 'burner', category: 'slider' }] };
    expect(parseRoasterCommandMaps({ control_command_map: control }).controlCommandMap?.commands[0].max).toBe(100);
    expect(parseRoasterCommandMaps({ control_command_map: JSON.stringify(JSON.stringify(control)) }).controlCommandMap?.commands).toHaveLength(1);
  });

  it('no columns give no maps', () => {
    expect(parseRoasterCommandMaps({ switch_command_map: null, control_command_map: null, command_map: null })).toEqual({});
  });
});
