import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { withTimeout } from './withTimeout';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function later<T>(ms: number, value: T): Promise<T> {
  return new Promise((resolve) => setTimeout(() => resolve(value), ms));
}

describe('withTimeout', () => {
  it('rejects at the limit, naming the label and the seconds; the late answer changes nothing', async () => {
    const connect = later(16_000, { success: true });
    const bounded = withTimeout(connect, 15_000, 'serial_connect');
    const outcome = bounded.then(
      (value) => ({ value }),
      (error: Error) => ({ error: error.message }),
    );
    await vi.advanceTimersByTimeAsync(14_999);
    let settled = false;
    void outcome.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toEqual({ error: 'serial_connect timed out after 15s' });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(await outcome).toEqual({ error: 'serial_connect timed out after 15s' });
  });

  it('passes an earlier answer or rejection through and clears its timer', async () => {
    await expect(withTimeout(Promise.resolve(42), 1000, 'x')).resolves.toBe(42);
    const refused = withTimeout(Promise.reject('Serial error: Connection already in progress'), 1000, 'x');
    await expect(refused).rejects.toBe('Serial error: Connection already in progress');
    expect(vi.getTimerCount()).toBe(0);
  });
});
