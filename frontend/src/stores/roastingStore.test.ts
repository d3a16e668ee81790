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

describe('rewinding a replay', () => {
  const control = (timestamp: number) => ({ timestamp, type: 3, value: timestamp, label: `Q${timestamp}` });

  function played() {
    s().startRoasting({ id: 'replay-1' });
    for (const t of [0, 100, 120, 200, 250, 300]) s().addDataPoint(point(t));
    // The file's changes, released up to the last point as playback passed them.
    const file = [50, 130, 260, 400].map(control);
    s().loadReplayControlEvents(file);
    for (const event of file.slice(0, 3)) s().addControlEvent(event);
    s().setReplayPendingControlEvents(file.slice(3));
    s().setReplayPendingEvents([{ type: 'drop', time: 500, bt: 210, et: 0 }]);
    const events = useEventStore.getState();
    events.addEvent({ id: 'c', type: 'charge', time: 0, bt: 200, et: 0, auto: true });
    events.addEvent({ id: 'f', type: 'fc_start', time: 200, bt: 196, et: 0, auto: true });
    events.addEvent({ id: 's', type: 'sc_start', time: 250, bt: 220, et: 0, auto: false });
  }

  it.each([
    ['a seek keeps the point at the target', 120, true, [0, 100, 120]],
    ['a re-sent point replaces the point at its time', 120, false, [0, 100]],
    ['between two points', 110, true, [0, 100]],
    ['before the first point', -1, true, []],
  ])('%s', (_case, time, keepPointAtTime, kept) => {
    played();
    s().rewindReplay(time, keepPointAtTime);
    expect(s().dataPoints.map((p) => p.timestamp)).toEqual(kept);
    expect(s().latestPoint?.timestamp ?? null).toBe(kept.length > 0 ? kept[kept.length - 1] : null);
  });

  it('sends later control events and automatic events back to the pending lists, in time order; a later manual mark goes', () => {
    played();
    const version = s().dataPointsVersion;
    s().rewindReplay(120, true);
    expect(s().controlEvents.map((e) => e.timestamp)).toEqual([50]);
    expect(s().replayPendingControlEvents.map((e) => e.timestamp)).toEqual([130, 260, 400]);
    expect(useEventStore.getState().events.map((e) => e.type)).toEqual(['charge']);
    expect(s().replayPendingEvents.map((e) => [e.type, e.time])).toEqual([['drop', 500], ['fc_start', 200]]);
    expect(s().dataPointsVersion).toBeGreaterThan(version);
  });

  it('a cut back drops every later control event and queues only the file\'s own again; the automation is told where', () => {
    played();
    const automation = { timestamp: 130, type: 2, value: 35, label: 'A35' };
    s().addControlEvent(automation);
    s().rewindReplay(120, true);
    expect(s().controlEvents.map((e) => e.timestamp)).toEqual([50]);
    expect(s().replayPendingControlEvents.map((e) => e.label)).toEqual(['Q130', 'Q260', 'Q400']);
    expect(s().replayCut).toEqual({ time: 120 });
  });

  it('a seek forward leaves the control events and their queue as they are', () => {
    played();
    const before = s().replayPendingControlEvents;
    s().rewindReplay(350, true);
    expect(s().controlEvents.map((e) => e.timestamp)).toEqual([50, 130, 260]);
    expect(s().replayPendingControlEvents).toBe(before);
    expect(s().replayCut).toBeNull();
  });

  it('forgets what detection saw in the cut tail', () => {
    s().startRoasting({ id: 'replay-1' });
    for (const [t, bt] of [[0, 150], [1, 220], [2, 221]]) {
      s().addDataPoint(point(t, bt));
      detectRoastEvents({ timestamp: t, bt, et: 200 });
    }
    s().rewindReplay(0, true);
    // 150 after a peak of 221 would read as CHARGE if the cut peak were remembered.
    detectRoastEvents({ timestamp: 1, bt: 150, et: 200 });
    detectRoastEvents({ timestamp: 2, bt: 150, et: 200 });
    expect(useEventStore.getState().hasEvent('charge')).toBe(false);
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
