// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="splash"><div class="bar"></div></div>';
});

const raise = (error: Error) => window.dispatchEvent(new ErrorEvent('error', { error, message: error.message }));

describe('splash', () => {
  it('shows the text of an error raised while the interface starts instead of spinning', async () => {
    const { hideSplash } = await import('./splash');
    raise(new RangeError('invalid language tag: C'));
    expect(document.querySelector('#splash [role=alert]')?.textContent).toBe('RangeError: invalid language tag: C');
    expect(document.querySelector('#splash .bar')).toBeNull();
    hideSplash();
    await vi.advanceTimersByTimeAsync(1000);
    vi.useRealTimers();
  });

  it('leaves the running interface alone once it has painted', async () => {
    const { hideSplash } = await import('./splash');
    hideSplash();
    await vi.advanceTimersByTimeAsync(100);
    raise(new Error('later failure'));
    expect(document.querySelector('[role=alert]')).toBeNull();
    vi.useRealTimers();
  });
});
