import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RoasterRecord } from '../model/roasterRecord';
import { useConnectionStore } from '../stores/connectionStore';
import { takeOwnWriteEcho } from '../stores/ownWrites';
import { useRoastingStore } from '../stores/roastingStore';

const execute = vi.hoisted(() => vi.fn());
vi.mock('../automation/executeCommand', () => ({ executeCommand: execute }));
vi.mock('../bindings/shell', () => ({ hapticImpact: () => Promise.reject(new Error('refused')) }));

const { ControlCommandBar } = await import('./ControlCommandBar');

const roaster = {
  id: 'r1',
  name: 'Sim',
  controlCommandMap: {
    protocol: 'modbus',
    commands: [{ id: 'burner', labelKey: 'custom:Burner', category: 'slider', address: 0, min: 0, max: 100, unit: '%' }],
  },
};

function point(burner: number) {
  return { sessionId: 's', timestamp: 12, bt: 150, et: 200, ror: 5, dbBlocks: [{ dbNumber: 0, rawHex: '', byteCount: 0, parsed: { burner } }] };
}

describe('ControlCommandBar', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    execute.mockReset().mockResolvedValue('written');
    useConnectionStore.setState({ status: 'connected', activeRoaster: roaster as unknown as RoasterRecord });
    useRoastingStore.getState().reset();
    useRoastingStore.setState({ latestPoint: point(50) });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('three quick +1 presses write 53 once, a second after the last press', async () => {
    render(<ControlCommandBar />);
    expect(screen.getByLabelText('Burner')).toHaveProperty('value', '50');
    for (let press = 0; press < 3; press++) {
      fireEvent.click(screen.getByRole('button', { name: '+1' }));
      await act(() => vi.advanceTimersByTimeAsync(500));
    }
    expect(execute).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(execute).toHaveBeenCalledTimes(1);
    expect(execute.mock.calls[0].slice(1)).toEqual(['burner', 53]);
  });

  it('a step past max stops at max and a recording gets one control event', async () => {
    useRoastingStore.setState({ isRoasting: true, dataPoints: [point(98)], latestPoint: point(98) });
    render(<ControlCommandBar />);
    fireEvent.click(screen.getByRole('button', { name: '+5' }));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(execute.mock.calls[0].slice(1)).toEqual(['burner', 100]);
    expect(useRoastingStore.getState().controlEvents).toEqual([{ timestamp: 12, type: 3, value: 100, label: 'Q100' }]);
    // The controller's report of the new value is known as this write's echo, once.
    expect(takeOwnWriteEcho(3, 100)).toBe(true);
    expect(takeOwnWriteEcho(3, 100)).toBe(false);
  });

  it('typing 12.7 writes 12; a failed write records nothing', async () => {
    execute.mockRejectedValue('Modbus exception');
    useRoastingStore.setState({ isRoasting: true });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    render(<ControlCommandBar />);
    const field = screen.getByLabelText('Burner');
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: '12.7' } });
    fireEvent.blur(field);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(execute.mock.calls[0].slice(1)).toEqual(['burner', 12]);
    expect(useRoastingStore.getState().controlEvents).toEqual([]);
  });

  it.each([
    ['from the current value', null, 'ArrowUp', 51],
    ['from the typed value', '60', 'ArrowUp', 61],
    ['down from the typed value', '60', 'ArrowDown', 59],
  ])('an arrow key %s writes the stepped value once', async (_name, typed, key, expected) => {
    render(<ControlCommandBar />);
    const field = screen.getByLabelText('Burner') as HTMLInputElement;
    // Real focus, so that a blur from the key handler reaches the field's handler.
    act(() => field.focus());
    if (typed !== null) fireEvent.change(field, { target: { value: typed } });
    fireEvent.keyDown(field, { key });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(execute).not.toHaveBeenCalled();
    expect(field).toHaveProperty('value', String(expected));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    act(() => field.blur());
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(execute.mock.calls.map((call) => call.slice(1))).toEqual([['burner', expected]]);
  });

  it('typing after an arrow step writes only the typed value', async () => {
    render(<ControlCommandBar />);
    const field = screen.getByLabelText('Burner') as HTMLInputElement;
    act(() => field.focus());
    fireEvent.keyDown(field, { key: 'ArrowUp' });
    fireEvent.change(field, { target: { value: '70' } });
    act(() => field.blur());
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(execute.mock.calls.map((call) => call.slice(1))).toEqual([['burner', 70]]);
  });

  it.each(['superseded', 'not-found', 'no-write', 'blocked'])('a write that ends %s records no control event', async (outcome) => {
    execute.mockResolvedValue(outcome);
    useRoastingStore.setState({ isRoasting: true, dataPoints: [point(50)] });
    render(<ControlCommandBar />);
    fireEvent.click(screen.getByRole('button', { name: '+1' }));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(execute).toHaveBeenCalledTimes(1);
    expect(useRoastingStore.getState().controlEvents).toEqual([]);
  });

  it('writes nothing while not connected', async () => {
    useConnectionStore.setState({ status: 'disconnected' });
    render(<ControlCommandBar />);
    expect(screen.getByRole('button', { name: '+1' })).toHaveProperty('disabled', true);
  });
});
