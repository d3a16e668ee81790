import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import { useFrameSelection } from './useFrameSelection';

const useClock = create<{ seconds: number; other: number }>()(() => ({ seconds: 0, other: 0 }));

let renders = 0;
function Clock() {
  renders += 1;
  const seconds = useFrameSelection(useClock, (s) => s.seconds);
  return <span data-testid="clock">{seconds}</span>;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'performance'] });
  useClock.setState({ seconds: 0, other: 0 });
  renders = 0;
});
afterEach(() => vi.useRealTimers());

const text = () => screen.getByTestId('clock').textContent;

describe('useFrameSelection', () => {
  it('shows many changes within one frame with one render of the last value', () => {
    render(<Clock />);
    const before = renders;
    act(() => {
      for (let s = 1; s <= 5; s++) useClock.setState({ seconds: s });
    });
    expect([text(), renders - before]).toEqual(['0', 0]);
    act(() => vi.advanceTimersToNextFrame());
    expect([text(), renders - before]).toEqual(['5', 1]);
  });

  it('does not render for changes that leave the selection as it was', () => {
    render(<Clock />);
    act(() => vi.advanceTimersToNextFrame());
    const before = renders;
    act(() => useClock.setState({ other: 1 }));
    act(() => vi.advanceTimersToNextFrame());
    expect(renders - before).toBe(0);
  });
});
