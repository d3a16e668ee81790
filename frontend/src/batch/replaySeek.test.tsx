// A seek back in a replay with a profile loaded, on the interface's own
// modules: the replay panel, the live-data handler, the setpoint scheduler and
// the trigger engine as the application runs them, and the real command path
// (which holds every write back while a replay plays). Only the back end is
// stood in for: the points arrive as the replay engine sends them, one a
// second, and after a seek back the target point is sent again.
import '../i18n';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AutomationHost } from '../app/AutomationHost';
import type { ReplayLoadResult } from '../bindings/replay';
import { ToastProvider } from '../controls/ToastProvider';
import type { RoasterRecord } from '../model/roasterRecord';
import type { RoastingControlEvent } from '../model/roastRecords';
import type { TriggerRecord } from '../model/triggerRecord';
import { LivePointHandler } from '../roasting/livePointHandler';
import { useAutomationStore } from '../stores/automationStore';
import { useConnectionStore } from '../stores/connectionStore';
import { useEventStore } from '../stores/eventStore';
import { useRoastingStore } from '../stores/roastingStore';

const replay = vi.hoisted(() => ({ start: vi.fn(), seek: vi.fn(), status: null as null | ((status: { status: string; message: string }) => void) }));
vi.mock('../bindings/replay', () => ({
  replayStart: replay.start,
  replayStop: () => Promise.resolve(null),
  replayPause: () => Promise.resolve(null),
  replaySetSpeed: () => Promise.resolve(null),
  replaySeek: replay.seek,
}));
vi.mock('../bindings/events', () => ({
  onRoastingStatus: async (listener: (status: { status: string; message: string }) => void) => {
    replay.status = listener;
    return () => {};
  },
}));
vi.mock('../bindings/shell', () => ({ openFileDialog: vi.fn() }));

const { ReplayControl } = await import('./ReplayControl');

const END = 60;
const file: ReplayLoadResult = {
  success: true,
  pointCount: END + 1,
  totalTime: END,
  name: 'seek',
  controlEvents: [
    { timestamp: 5, eventType: 'power', value: 60 },
    { timestamp: 20, eventType: 'power', value: 70 },
    { timestamp: 30, eventType: 'drum', value: 40 },
    { timestamp: 50, eventType: 'power', value: 65 },
  ],
  chargeBt: 200,
  chargeEt: 230,
  turningPointTime: 5,
  tpBt: 100,
  dryEndTime: null,
  dryEndBt: null,
  firstCrackTime: null,
  fcBt: null,
  dropTime: null,
  dropBt: null,
};

const roaster = {
  id: 'r1',
  name: 'Sim',
  controlCommandMap: {
    protocol: 'modbus',
    commands: [
      { id: 'airflow', category: 'slider', address: 2, min: 0, max: 100 },
      { id: 'burner', category: 'slider', address: 1, min: 0, max: 100 },
    ],
  },
};

const burnerUp: TriggerRecord = {
  id: 't1', profileId: 'p', name: 'Burner up', enabled: true, beforeTP: false, persistAfterStop: false,
  conditions: [{ id: 'c1', condition: 'time', operation: 'gte', value: '0:25' }],
  actions: [{ id: 'a1', action: 'burner', value: 75 }],
  order: 0, createdAt: '', updatedAt: '',
};

function point(t: number) {
  const bt = t < 5 ? 200 - t * 20 : 100 + (t - 5) * 1.5;
  return { sessionId: 'replay', timestamp: t, bt, et: 230, ror: 0, airRor: 0, power: null, airflow: null, drumSpeed: null, pressure: null, dbBlocks: [{ dbNumber: 0, rawHex: '', byteCount: 0, parsed: { bean: bt, air: 230 } }] };
}

/** Plays the file to the end, one point a second; with `seek`, seeks back from `from` to `to` once. Returns the recording's control events. */
async function play(seek?: { from: number; to: number }): Promise<RoastingControlEvent[]> {
  const view = render(
    <ToastProvider>
      <AutomationHost />
      <ReplayControl />
    </ToastProvider>,
  );
  const handler = new LivePointHandler({ settings: () => ({ duplicateInterpolation: 0, spikeFilterLevel: 0, dischargeDetectionEnabled: false, dischargeDetectionCountdown: 15 }), controlCommandMap: () => roaster.controlCommandMap });
  useAutomationStore.getState().loadProfile({ id: 'p', name: 'P', setpoints: {} }, { airflow: [{ time: 0, value: 20 }, { time: 60, value: 80 }] }, [burnerUp]);
  await act(async () => useRoastingStore.getState().setPendingReplayPath('/tmp/seek.alog'));
  expect(useRoastingStore.getState().replayState).toBe('playing');
  let t = 0;
  while (t <= END) {
    handler.handle(point(t));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    if (seek && t === seek.from) {
      fireEvent.change(screen.getByRole('slider'), { target: { value: String(seek.to) } });
      await act(() => vi.advanceTimersByTimeAsync(50));
      expect(replay.seek).toHaveBeenCalledWith(seek.to);
      // A point on its way when the seek was made, then the target sent again.
      handler.handle(point(seek.from + 1));
      handler.handle(point(seek.to));
      await act(() => vi.advanceTimersByTimeAsync(950));
      t = seek.to + 1;
      seek = undefined;
      continue;
    }
    t += 1;
  }
  act(() => replay.status?.({ status: 'replay_complete', message: 'Replay finished' }));
  expect(useRoastingStore.getState().replayState).toBe('completed');
  const events = [...useRoastingStore.getState().controlEvents];
  handler.dispose();
  view.unmount();
  return events;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
  replay.start.mockReset().mockResolvedValue(file);
  replay.seek.mockReset().mockResolvedValue(null);
  useConnectionStore.setState({ status: 'disconnected', activeRoaster: roaster as unknown as RoasterRecord });
  useAutomationStore.getState().unloadProfile();
  useEventStore.getState().clearEvents();
  useRoastingStore.getState().reset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('a seek back in a replay with a profile loaded', () => {
  it('records the same control events as a straight run: file, scheduler and trigger events each once', async () => {
    const straight = await play();
    // The file's four changes, the airflow curve every 5 s from 5 s to 60 s, the trigger once.
    expect(straight.filter((event) => event.label.startsWith('Q')).map((event) => event.timestamp)).toEqual([5, 20, 30, 50]);
    expect(straight.filter((event) => event.label.startsWith('A')).map((event) => event.timestamp)).toEqual([5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60]);
    expect(straight.filter((event) => event.label.startsWith('T:')).map((event) => event.timestamp)).toEqual([25]);

    const sought = await play({ from: 40, to: 10 });
    expect(sought).toEqual(straight);
  });
});
