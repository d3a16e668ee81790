import { describe, expect, it } from 'vitest';
import { toBackendProtocol } from './protocol';

describe('toBackendProtocol', () => {
  it.each([
    ['s7', 's7'],
    ['modbus', 'modbus'],
    ['fidget', 'phidget'],
    ['websocket', 'artisan'],
    ['serial', 'modbus'],
    ['', 'modbus'],
    [null, 'modbus'],
    [undefined, 'modbus'],
  ])('%s connects as %s', (stored, sent) => {
    expect(toBackendProtocol(stored)).toBe(sent);
  });
});
