import '../i18n';
import { act, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useRoastingStore } from '../stores/roastingStore';

const replay = vi.hoisted(() => ({ start: vi.fn(), stop: vi.fn() }));
vi.mock('../bindings/replay', () => ({
  replayStart: replay.start,
  replayStop: replay.stop,
  replayPause: vi.fn(),
  replaySetSpeed: vi.fn(),
  replaySeek: vi.fn(),
}));
vi.mock('../bindings/events', () => ({ onRoastingStatus: async () => () => {} }));
vi.mock('../bindings/shell', () => ({ openFileDialog: vi.fn() }));

const { ReplayControl } = await import('./ReplayControl');

const live = { id: '5f0c1d2e-live', startTime: '2026-03-05T09:00:00.000Z', createdAt: '', updatedAt: '', notes: '' };
const point = { sessionId: live.id, timestamp: 12, bt: 150, et: 200, ror: 5, dbBlocks: [] };

describe('replay over the current roast', () => {
  beforeEach(() => {
    replay.start.mockReset().mockResolvedValue({ success: true, pointCount: 2, totalTime: 1, name: 'x', controlEvents: [] });
    replay.stop.mockReset().mockResolvedValue(null);
    useRoastingStore.getState().reset();
  });

  it.each([
    ['a roast being recorded', true],
    ['a stopped roast not yet saved', false],
  ])('a stored batch waiting to replay does not start over %s', async (_case, isRoasting) => {
    useRoastingStore.setState({ currentSession: live, isRoasting, dataPoints: [point] });
    render(<ReplayControl />);
    await act(async () => useRoastingStore.getState().setPendingReplayPath('/tmp/brimvale-replay-s1.alog'));
    await screen.findByText('Save or discard the current roast before starting a replay');
    expect(replay.start).not.toHaveBeenCalled();
    expect(useRoastingStore.getState().dataPoints).toEqual([point]);
  });

  it('starts once the roast is saved', async () => {
    useRoastingStore.setState({ currentSession: { ...live, saved: true }, isRoasting: false, dataPoints: [point] });
    render(<ReplayControl />);
    await act(async () => useRoastingStore.getState().setPendingReplayPath('/tmp/brimvale-replay-s1.alog'));
    expect(replay.start).toHaveBeenCalledWith({ path: '/tmp/brimvale-replay-s1.alog', speed: 1 });
    expect(useRoastingStore.getState().currentSession?.id).toMatch(/^replay-/);
  });

  it('a new start stops the previous replay before it resets the recording', async () => {
    let stopped: (value: null) => void = () => {};
    replay.stop.mockImplementation(() => new Promise((resolve) => (stopped = resolve)));
    const previous = { id: 'replay-1', startTime: '', createdAt: '', updatedAt: '', notes: '' };
    useRoastingStore.setState({ currentSession: previous, isRoasting: true, dataPoints: [{ ...point, sessionId: 'replay' }] });
    render(<ReplayControl />);
    await act(async () => useRoastingStore.getState().setPendingReplayPath('/tmp/b.alog'));
    // Until the old replay has stopped, its recording stands and nothing new starts.
    expect(replay.stop).toHaveBeenCalledTimes(1);
    expect(useRoastingStore.getState().currentSession?.id).toBe('replay-1');
    expect(useRoastingStore.getState().dataPoints).toHaveLength(1);
    expect(replay.start).not.toHaveBeenCalled();
    await act(async () => stopped(null));
    expect(useRoastingStore.getState().currentSession?.id).not.toBe('replay-1');
    expect(useRoastingStore.getState().dataPoints).toEqual([]);
    expect(replay.start).toHaveBeenCalledWith({ path: '/tmp/b.alog', speed: 1 });
  });
});
