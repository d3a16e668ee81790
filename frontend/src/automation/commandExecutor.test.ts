import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CommandMap } from '../model/commandMap';
import { createCommandExecutor } from './commandExecutor';

const map: CommandMap = {
  protocol: 'modbus',
  commands: [
    { id: 'burner', category: 'slider', address: 10, min: 0, max: 100, scale: 1 },
    { id: 'cooling', category: 'button', writeType: 'pulse', address: 20, value: 50 },
  ],
};

describe('executeCommand', () => {
  let writes: Array<[string, unknown]>;
  let blocked: boolean;
  let pendingWrites: Array<() => void>;
  let holdWrites: boolean;
  const execute = createCommandExecutor({
    write: (command, request) => {
      writes.push([command, request]);
      if (!holdWrites) return Promise.resolve(null);
      return new Promise((resolve) => pendingWrites.push(() => resolve(null)));
    },
    writesBlocked: () => blocked,
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  });

  beforeEach(() => {
    writes = [];
    blocked = false;
    holdWrites = false;
    pendingWrites = [];
    vi.spyOn(console, 'info').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  it('writes a slider value once and reports it written', async () => {
    await expect(execute(map, 'burner', 55)).resolves.toBe('written');
    expect(writes).toEqual([['serial_write_register', { address: 10, value: 55 }]]);
  });

  it('writes nothing while a replay plays', async () => {
    blocked = true;
    await expect(execute(map, 'burner', 55)).resolves.toBe('blocked');
    expect(writes).toEqual([]);
  });

  it('an unknown command is a warning, not a failure', async () => {
    await expect(execute(map, 'air', 1)).resolves.toBe('not-found');
    expect(console.warn).toHaveBeenCalledWith('[executeCommand] Command not found: air');
  });

  it('refuses a non-finite value before any write', async () => {
    await expect(execute(map, 'burner', NaN)).rejects.toThrow('not a finite number');
    expect(writes).toEqual([]);
  });

  it('a pulse waits its length between its two writes', async () => {
    vi.useFakeTimers();
    try {
      const done = execute(map, 'cooling', 1);
      await vi.advanceTimersByTimeAsync(0);
      expect(writes).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(49);
      expect(writes).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(1);
      await expect(done).resolves.toBe('written');
      expect(writes.map(([, request]) => (request as { value: number }).value)).toEqual([0, 1]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('on a slow controller the newest value lands last and the ones between are dropped', async () => {
    holdWrites = true;
    const first = execute(map, 'burner', 10);
    await Promise.resolve();
    const second = execute(map, 'burner', 20);
    const third = execute(map, 'burner', 30);
    await expect(second).resolves.toBe('superseded');
    pendingWrites.shift()!();
    await expect(first).resolves.toBe('written');
    await vi.waitFor(() => expect(pendingWrites).toHaveLength(1));
    pendingWrites.shift()!();
    await expect(third).resolves.toBe('written');
    expect(writes.map(([, request]) => (request as { value: number }).value)).toEqual([10, 30]);
  });
});
