// Turns one command request into the back-end device writes it needs. Every
// controller write of the interface is planned here, so the checks that keep a
// wrong value off a hot roaster live in one place.

import type { CommandDefinition, CommandMap } from '../model/commandMap';

export type DeviceCommand = 'serial_write_db' | 'serial_write_db_bool' | 'serial_write_coil' | 'serial_write_register';

export type WriteStep =
  | { kind: 'write'; command: DeviceCommand; request: Record<string, number | boolean> }
  | { kind: 'wait'; ms: number };

/** "set": the value as requested; "off": a switch switched off whatever its fixed value. */
export type WriteMode = 'set' | 'off';

export type WritePlan =
  | { outcome: 'not-found' }
  | { outcome: 'no-write'; reason: string }
  | { outcome: 'write'; command: CommandDefinition; steps: WriteStep[] };

export class CommandGuardError extends Error {}

const DEFAULT_PULSE_MS = 100;
const INT16_MIN = -32768;
const INT16_MAX = 32767;

function refuse(commandId: string, why: string): never {
  throw new CommandGuardError(`Command ${commandId}: ${why}`);
}

/** A numeric key of the command: absent gives the default; a present non-number is refused. */
function numberKey(command: CommandDefinition, key: keyof CommandDefinition & string, fallback: number): number {
  const value = command[key];
  if (value === undefined || value === null) return fallback;
  if (typeof value !== 'number' || !Number.isFinite(value)) refuse(command.id, `${key} is not a number (${JSON.stringify(value)})`);
  return value;
}

function integerKey(command: CommandDefinition, key: keyof CommandDefinition & string, min: number, max: number): number {
  const value = command[key];
  if (typeof value !== 'number' || !Number.isInteger(value) || value < min || value > max)
    refuse(command.id, `${key} must be an integer from ${min} to ${max} (${JSON.stringify(value)})`);
  return value;
}

// Halves round up, as Math.round does (−2.5 gives −2).
function registerWord(command: CommandDefinition, value: number): number {
  const word = Math.round(value);
  if (!Number.isFinite(word) || word < INT16_MIN || word > INT16_MAX)
    refuse(command.id, `${word} does not fit a 16-bit register`);
  return word;
}

function sliderWord(command: CommandDefinition, value: number): number {
  const offset = numberKey(command, 'writeOffset', 0);
  const scale = numberKey(command, 'scale', 1);
  // Normalised sliders always carry a range; a command of another category is
  // bounded by the ends it declares and by the register.
  const min = numberKey(command, 'min', -Infinity);
  const max = numberKey(command, 'max', Infinity);
  const inRange = Math.min(max, Math.max(min, value + offset));
  return registerWord(command, inRange * scale);
}

function effectiveWriteType(command: CommandDefinition, protocol: 's7' | 'modbus'): string {
  if (typeof command.writeType === 'string') return command.writeType;
  if (protocol === 'modbus') return 'int';
  return numberKey(command, 'bitOffset', 0) < 0 ? 'int' : 'bool';
}

function pulseMs(command: CommandDefinition): number {
  const length = numberKey(command, 'value', 0);
  return length > 0 ? length : DEFAULT_PULSE_MS;
}

function s7Button(command: CommandDefinition, on: boolean, mode: WriteMode): WriteStep[] {
  const dbNumber = integerKey(command, 'dbNumber', 0, 65535);
  const byteOffset = integerKey(command, 'byteOffset', 0, 65535);
  const writeType = effectiveWriteType(command, 's7');
  if (writeType === 'bool' || writeType === 'pulse') {
    const bitOffset = integerKey(command, 'bitOffset', 0, 7);
    const bit = (value: boolean): WriteStep => ({
      kind: 'write',
      command: 'serial_write_db_bool',
      request: { dbNumber, byteOffset, bitOffset, value },
    });
    if (writeType === 'pulse') {
      if (mode === 'off') return [];
      return [bit(false), { kind: 'wait', ms: pulseMs(command) }, bit(true)];
    }
    let value = mode === 'off' ? false : command.value !== undefined ? numberKey(command, 'value', 0) !== 0 : on;
    if (command.inverted === true) value = !value;
    return [bit(value)];
  }
  const word = mode === 'off' ? 0 : command.value !== undefined ? numberKey(command, 'value', 0) : on ? 1 : 0;
  return [{ kind: 'write', command: 'serial_write_db', request: { dbNumber, start: byteOffset, value: registerWord(command, word) } }];
}

function s7Slider(command: CommandDefinition, value: number): WriteStep[] {
  const dbNumber = integerKey(command, 'dbNumber', 0, 65535);
  const start = integerKey(command, 'byteOffset', 0, 65535);
  return [{ kind: 'write', command: 'serial_write_db', request: { dbNumber, start, value: sliderWord(command, value) } }];
}

function modbusAddress(command: CommandDefinition): number | undefined {
  const key = command.address !== undefined && command.address !== null ? 'address' : 'byteOffset';
  if (command[key] === undefined || command[key] === null) return undefined;
  return integerKey(command, key, 0, 65535);
}

function modbusTarget(command: CommandDefinition, address: number): Record<string, number> {
  // Without a unit id the back end addresses unit 1.
  if (command.unitId === undefined || command.unitId === null) return { address };
  return { address, unitId: integerKey(command, 'unitId', 0, 255) };
}

function modbusButton(command: CommandDefinition, address: number, on: boolean, mode: WriteMode): WriteStep[] {
  const target = modbusTarget(command, address);
  const writeType = effectiveWriteType(command, 'modbus');
  const register = (value: number): WriteStep => ({
    kind: 'write',
    command: 'serial_write_register',
    request: { ...target, value: registerWord(command, value) },
  });
  if (writeType === 'bool') {
    const coil = mode === 'off' ? false : on;
    return [{ kind: 'write', command: 'serial_write_coil', request: { ...target, value: command.inverted === true ? !coil : coil } }];
  }
  if (writeType === 'pulse') {
    if (mode === 'off') return [];
    return [register(0), { kind: 'wait', ms: pulseMs(command) }, register(1)];
  }
  if (mode === 'off') return [register(0)];
  return [register(command.value !== undefined ? numberKey(command, 'value', 0) : on ? 1 : 0)];
}

/** The device writes for one request; refuses (throws) anything that could put a wrong value on the controller. */
export function planCommandWrites(map: CommandMap, commandId: string, value: number, mode: WriteMode = 'set'): WritePlan {
  const command = map.commands.find((candidate) => candidate.id === commandId);
  if (!command) return { outcome: 'not-found' };
  if (typeof value !== 'number' || !Number.isFinite(value)) refuse(commandId, `value is not a finite number (${String(value)})`);
  const isButton = command.category === 'button';
  const requested = mode === 'off' ? 0 : value;
  if (map.protocol === 's7') {
    const steps = isButton ? s7Button(command, requested !== 0, mode) : s7Slider(command, requested);
    return { outcome: 'write', command, steps };
  }
  if (map.protocol === 'modbus') {
    const address = modbusAddress(command);
    if (address === undefined) return { outcome: 'no-write', reason: 'no address or byteOffset' };
    const steps = isButton
      ? modbusButton(command, address, requested !== 0, mode)
      : [{ kind: 'write' as const, command: 'serial_write_register' as const, request: { ...modbusTarget(command, address), value: sliderWord(command, requested) } }];
    return { outcome: 'write', command, steps };
  }
  if (map.protocol === 'websocket') return { outcome: 'no-write', reason: 'websocket' };
  return { outcome: 'no-write', reason: 'protocol' };
}
