import { describe, expect, it } from 'vitest';
import type { CommandDefinition, CommandMap } from '../model/commandMap';
import { CommandGuardError, planCommandWrites, type WriteMode } from './commandWrites';

const map = (protocol: string, command: Partial<CommandDefinition>): CommandMap => ({
  protocol,
  commands: [{ id: 'c', ...command }],
});

describe('planCommandWrites', () => {
  it.each<[string, string, Partial<CommandDefinition>, number, WriteMode, unknown[]]>([
    ['S7 switch without type, bitOffset -1 writes a word', 's7', { category: 'button', dbNumber: 2, byteOffset: 10, bitOffset: -1 }, 1, 'set',
      [{ command: 'serial_write_db', request: { dbNumber: 2, start: 10, value: 1 } }]],
    ['S7 switch without type, bitOffset 3 writes bit 3', 's7', { category: 'button', dbNumber: 2, byteOffset: 10, bitOffset: 3 }, 1, 'set',
      [{ command: 'serial_write_db_bool', request: { dbNumber: 2, byteOffset: 10, bitOffset: 3, value: true } }]],
    ['S7 bool with value 0 writes false when pressed on', 's7', { category: 'button', writeType: 'bool', dbNumber: 1, byteOffset: 0, bitOffset: 0, value: 0 }, 1, 'set',
      [{ command: 'serial_write_db_bool', request: { dbNumber: 1, byteOffset: 0, bitOffset: 0, value: false } }]],
    ['S7 bool inverted with value 0 writes true', 's7', { category: 'button', writeType: 'bool', dbNumber: 1, byteOffset: 0, bitOffset: 0, value: 0, inverted: true }, 1, 'set',
      [{ command: 'serial_write_db_bool', request: { dbNumber: 1, byteOffset: 0, bitOffset: 0, value: true } }]],
    ['S7 bool with fixed value 1 switched off writes false', 's7', { category: 'button', writeType: 'bool', dbNumber: 1, byteOffset: 0, bitOffset: 2, value: 1 }, 0, 'off',
      [{ command: 'serial_write_db_bool', request: { dbNumber: 1, byteOffset: 0, bitOffset: 2, value: false } }]],
    ['S7 int switch with fixed value switched off writes 0', 's7', { category: 'button', writeType: 'int', dbNumber: 1, byteOffset: 4, value: 7 }, 0, 'off',
      [{ command: 'serial_write_db', request: { dbNumber: 1, start: 4, value: 0 } }]],
    ['S7 pulse 250 ms: false, wait, true', 's7', { category: 'button', writeType: 'pulse', dbNumber: 1, byteOffset: 0, bitOffset: 1, value: 250 }, 1, 'set',
      [{ command: 'serial_write_db_bool', request: { dbNumber: 1, byteOffset: 0, bitOffset: 1, value: false } }, { kind: 'wait', ms: 250 },
       { command: 'serial_write_db_bool', request: { dbNumber: 1, byteOffset: 0, bitOffset: 1, value: true } }]],
    ['Modbus pulse without value waits 100 ms: 0 then 1', 'modbus', { category: 'button', writeType: 'pulse', address: 5 }, 1, 'set',
      [{ command: 'serial_write_register', request: { address: 5, value: 0 } }, { kind: 'wait', ms: 100 },
       { command: 'serial_write_register', request: { address: 5, value: 1 } }]],
    ['Modbus bool ignores value 0 and writes the coil on', 'modbus', { category: 'button', writeType: 'bool', address: 3, value: 0, unitId: 2 }, 1, 'set',
      [{ command: 'serial_write_coil', request: { address: 3, unitId: 2, value: true } }]],
    ['Modbus bool switched off writes the coil off', 'modbus', { category: 'button', writeType: 'bool', address: 3 }, 1, 'off',
      [{ command: 'serial_write_coil', request: { address: 3, value: false } }]],
    ['Modbus address 0 is an address', 'modbus', { category: 'button', address: 0 }, 1, 'set',
      [{ command: 'serial_write_register', request: { address: 0, value: 1 } }]],
    ['Modbus byteOffset stands in for a missing address', 'modbus', { category: 'slider', byteOffset: 9, scale: 1, min: 0, max: 100 }, 40, 'set',
      [{ command: 'serial_write_register', request: { address: 9, value: 40 } }]],
    ['slider 12.5 × 10 writes 125', 's7', { category: 'slider', dbNumber: 1, byteOffset: 2, scale: 10, min: 0, max: 100 }, 12.5, 'set',
      [{ command: 'serial_write_db', request: { dbNumber: 1, start: 2, value: 125 } }]],
    ['slider 12.55 × 10 rounds half up to 126', 's7', { category: 'slider', dbNumber: 1, byteOffset: 2, scale: 10, min: 0, max: 100 }, 12.55, 'set',
      [{ command: 'serial_write_db', request: { dbNumber: 1, start: 2, value: 126 } }]],
    ['slider -2.5 writes -2', 'modbus', { category: 'slider', address: 1, scale: 1, min: -10, max: 10 }, -2.5, 'set',
      [{ command: 'serial_write_register', request: { address: 1, value: -2 } }]],
    ['slider clamped to max after the offset', 'modbus', { category: 'slider', address: 1, scale: 10, min: 0, max: 100, writeOffset: 5 }, 98, 'set',
      [{ command: 'serial_write_register', request: { address: 1, value: 1000 } }]],
    ['slider clamped to min after the offset', 'modbus', { category: 'slider', address: 1, scale: 1, min: 0, max: 100, writeOffset: -5 }, 3, 'set',
      [{ command: 'serial_write_register', request: { address: 1, value: 0 } }]],
    ['other category is written as a slider', 'modbus', { category: 'setpoint', address: 1, writeOffset: 1.5 }, 200, 'set',
      [{ command: 'serial_write_register', request: { address: 1, value: 202 } }]],
  ])('%s', (_name, protocol, command, value, mode, expected) => {
    const plan = planCommandWrites(map(protocol, command), 'c', value, mode);
    expect(plan.outcome).toBe('write');
    const steps = plan.outcome === 'write' ? plan.steps : [];
    expect(steps).toEqual(expected.map((step) => ({ kind: 'write', ...(step as object) })));
  });

  it.each<[string, string, Partial<CommandDefinition>, number]>([
    ['NaN value', 'modbus', { category: 'slider', address: 1 }, NaN],
    ['infinite value', 's7', { category: 'slider', dbNumber: 1, byteOffset: 0 }, Infinity],
    ['string offset (would concatenate)', 'modbus', { category: 'slider', address: 1, writeOffset: '5' as unknown as number }, 12],
    ['string scale', 'modbus', { category: 'slider', address: 1, scale: 'x' as unknown as number }, 12],
    ['word beyond 16 bits', 'modbus', { category: 'slider', address: 1, scale: 1000, min: 0, max: 100 }, 50],
    ['address beyond 16 bits', 'modbus', { category: 'button', address: 70000 }, 1],
    ['fractional address', 'modbus', { category: 'button', address: 1.5 }, 1],
    ['unit id beyond 8 bits', 'modbus', { category: 'button', address: 1, unitId: 300 }, 1],
    ['S7 bit above 7', 's7', { category: 'button', writeType: 'bool', dbNumber: 1, byteOffset: 0, bitOffset: 8 }, 1],
    ['S7 bool without bit number', 's7', { category: 'button', writeType: 'bool', dbNumber: 1, byteOffset: 0 }, 1],
    ['S7 int switch whose value is not a number', 's7', { category: 'button', writeType: 'int', dbNumber: 1, byteOffset: 0, value: '1' as unknown as number }, 1],
  ])('refuses %s', (_name, protocol, command, value) => {
    expect(() => planCommandWrites(map(protocol, command), 'c', value)).toThrow(CommandGuardError);
  });

  it.each([
    ['unknown id', 'modbus', 'other', { outcome: 'not-found' }],
    ['Modbus without address', 'modbus', 'c', { outcome: 'no-write', reason: 'no address or byteOffset' }],
    ['websocket protocol', 'websocket', 'c', { outcome: 'no-write', reason: 'websocket' }],
    ['unknown protocol', 'serial', 'c', { outcome: 'no-write', reason: 'protocol' }],
  ])('%s writes nothing', (_name, protocol, id, expected) => {
    expect(planCommandWrites(map(protocol, { category: 'button' }), id, 1)).toEqual(expected);
  });
});
