import { describe, expect, it } from 'vitest';
import { CommandLanes } from './commandLanes';

function deferred() {
  let resolve!: () => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('CommandLanes', () => {
  it('runs one write per key at a time; the newest waiting request wins', async () => {
    const lanes = new CommandLanes<string>();
    const started: string[] = [];
    const first = deferred();
    const job = (name: string, gate?: Promise<void>) => () => {
      started.push(name);
      return (gate ?? Promise.resolve()).then(() => name);
    };
    const a = lanes.run('burner', job('a', first.promise));
    const b = lanes.run('burner', job('b'));
    const c = lanes.run('burner', job('c'));
    const other = lanes.run('drum', job('d'));
    expect(started).toEqual(['a', 'd']);
    await expect(b).resolves.toEqual({ superseded: true });
    first.resolve();
    await expect(a).resolves.toBe('a');
    await expect(c).resolves.toBe('c');
    await expect(other).resolves.toBe('d');
    expect(started).toEqual(['a', 'd', 'c']);
  });

  it('a failed write passes its error on and frees the lane', async () => {
    const lanes = new CommandLanes<string>();
    const first = deferred();
    const a = lanes.run('k', () => first.promise.then(() => 'a'));
    const b = lanes.run('k', () => Promise.resolve('b'));
    first.reject(new Error('timeout'));
    await expect(a).rejects.toThrow('timeout');
    await expect(b).resolves.toBe('b');
    await expect(lanes.run('k', () => Promise.resolve('c'))).resolves.toBe('c');
  });

  it('a job that throws at once rejects without blocking the lane', async () => {
    const lanes = new CommandLanes<string>();
    await expect(
      lanes.run('k', () => {
        throw new Error('guard');
      }),
    ).rejects.toThrow('guard');
    await expect(lanes.run('k', () => Promise.resolve('next'))).resolves.toBe('next');
  });
});
