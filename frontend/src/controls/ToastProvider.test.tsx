import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastProvider, useToast, type ShowToast } from './ToastProvider';

let show: ShowToast;
function Grab() {
  show = useToast();
  return null;
}

beforeEach(() => {
  vi.useFakeTimers();
  render(
    <ToastProvider>
      <Grab />
    </ToastProvider>,
  );
});
afterEach(() => vi.useRealTimers());

describe('toasts', () => {
  it('shows nothing, not even the column, without a toast', () => {
    expect(screen.queryByLabelText('Notifications')).toBeNull();
  });

  it('removes a toast without a duration after 4 s, keeps one with duration 0', () => {
    act(() => {
      show('saved');
      show('stays', 'warning', 0);
    });
    expect(screen.getAllByRole('alert').map((toast) => toast.textContent)).toEqual(['isavedx', '!staysx']);
    act(() => vi.advanceTimersByTime(3999));
    expect(screen.queryByText('saved')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('saved')).toBeNull();
    act(() => vi.advanceTimersByTime(60_000));
    expect(screen.getByText('stays')).toBeDefined();
  });

  it('honours a given duration and removes a toast at once on dismiss', () => {
    act(() => show('short', 'error', 1000));
    act(() => show('dismiss me', 'success', 0));
    const dismissButtons = screen.getAllByRole('button', { name: 'Dismiss' });
    act(() => fireEvent.click(dismissButtons[1]));
    expect(screen.queryByText('dismiss me')).toBeNull();
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByLabelText('Notifications')).toBeNull();
  });

  it.each([
    ['info', 'i'],
    ['success', '+'],
    ['warning', '!'],
    ['error', 'x'],
  ] as const)('variant %s carries the glyph %s', (variant, glyph) => {
    act(() => show('m', variant, 0));
    const toast = screen.getByRole('alert');
    expect(toast.firstElementChild?.textContent).toBe(glyph);
  });
});

describe('useToast outside the provider', () => {
  it('fails with the text that names the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Grab />)).toThrow('useToast must be used inside a <ToastProvider>');
  });
});
