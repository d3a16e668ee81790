import { beforeEach, describe, expect, it } from 'vitest';
import { detectRoastEvents, useEventStore } from './eventStore';
import { useRoastingStore } from './roastingStore';

const s = () => useRoastingStore.getState();
const point = (timestamp: number, bt = 150) => ({ sessionId: 'live', timestamp, bt, et: 200, ror: 0 });

beforeEach(() => {
  s().reset();
  useEventStore.getState().clearEvents();
  useEventStore.getState().resetDetection();
});

describe('RoastingStore', () => {
  it('ticks the countdown down to 0 and stops it there', () => {
    s().startStandby();
    s().startCountdown(2);
    expect(s().tickCountdown()).toBe(1);
    expect(s()).toMatchObject({ isCountingDown: true, countdownSeconds: 1 });
    expect(s().tickCountdown()).toBe(0);
    expect(s()).toMatchObject({ isCountingDown: false, countdownSeconds: 0 });
  });

  it.each([
    ['keeps the countdown trace', 5, 1],
    ['drops the standby trace without a countdown', 0, 0],
  ])('startRoasting %s', (_name, countdown, kept) => {
    s().startStandby();
    if (countdown) s().startCountdown(countdown);
    s().setDataOffset(10);
    s().addDataPoint(point(-5));
    s().startRoasting({ id: 'x' });
    expect(s().dataPoints).toHaveLength(kept);
    expect(s().dataOffset).toBe(kept ? 10 : null);
  });

  it('appends in place and raises the version', () => {
    const list = s().dataPoints;
    s().addDataPoint(point(0), 0);
    s().addControlEvent({ timestamp: 0, type: 3, value: 1, label: 'Q1' });
    expect(s().dataPoints).toBe(list);
    expect(s().dataPointsVersion).toBe(2);
  });

  it('clears events, detection, session and pending replay entries on standby', () => {
    s().startRoasting({ id: 'replay-x' });
    s().setReplayPendingEvents([{ type: 'tp', time: 1, bt: 1, et: 1 }]);
    useEventStore.getState().addEvent({ id: 'e', type: 'charge', time: 0, bt: 0, et: 0, auto: true });
    s().stopRoasting();
    s().startStandby();
    expect(s()).toMatchObject({ currentSession: null, replayPendingEvents: [], dataPoints: [], isStandby: true });
    expect(useEventStore.getState().events).toEqual([]);
  });

  it('marks first crack once, at the latest recorded time', () => {
    s().startRoasting({ id: 'x' });
    s().addDataPoint(point(300, 196));
    s().markFirstCrack();
    s().addDataPoint(point(310, 199));
    s().markFirstCrack();
    expect(s().firstCrackTime).toBe(300);
    expect(useEventStore.getState().getEvent('fc_start')).toMatchObject({ time: 300, bt: 196, auto: false });
  });
});

describe('EventStore', () => {
  it('keeps one event per type', () => {
    const events = useEventStore.getState();
    events.addEvent({ id: 'a', type: 'tp', time: 1, bt: 0, et: 0, auto: false });
    events.addEvent({ id: 'b', type: 'tp', time: 2, bt: 0, et: 0, auto: false });
    expect(useEventStore.getState().events.map((e) => e.id)).toEqual(['a']);
  });

  it('removing a detected CHARGE re-arms detection from the next point', () => {
    for (const [t, bt] of [[0, 200], [1, 201], [2, 194]]) detectRoastEvents({ timestamp: t, bt, et: 200 });
    const charge = useEventStore.getState().getEvent('charge')!;
    useEventStore.getState().removeEvent(charge.id);
    detectRoastEvents({ timestamp: 3, bt: 193, et: 200 });
    expect(useEventStore.getState().hasEvent('charge')).toBe(false);
  });
});
