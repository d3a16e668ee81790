import { describe, expect, it } from 'vitest';
import { splitLayout, xRange, type XRangeInput } from './chartAxes';
import { formatClock, formatRoundedClock, parseClockText } from '../model/timeText';

const base: XRangeInput = {
  timeAxis: { min: '00:00', max: '16:00', step: '01:00' },
  active: false,
  initialCountdownSeconds: 0,
  referenceDuration: null,
  backgroundDuration: null,
  replayTotalTime: 0,
  elapsedTime: 0,
};

describe('xRange', () => {
  it.each<[string, Partial<XRangeInput>, [number, number]]>([
    ['defaults: 0:00 to 17:00', {}, [0, 1020]],
    ['a running 5 s countdown starts at −0:05', { active: true, initialCountdownSeconds: 5 }, [-5, 1020]],
    ['after stop the minimum returns', { active: false, initialCountdownSeconds: 5 }, [0, 1020]],
    ['17:01 grows the maximum to 18:00', { elapsedTime: 1021 }, [0, 1080]],
    ['18:01 grows it to 19:00', { elapsedTime: 1081 }, [0, 1140]],
    ['a reference of 12:30 sets 13:30', { referenceDuration: 750 }, [0, 810]],
    ['the longest curve wins', { referenceDuration: 750, backgroundDuration: 900, replayTotalTime: 600 }, [0, 960]],
  ])('%s', (_name, patch, expected) => {
    expect(xRange({ ...base, ...patch })).toEqual(expected);
  });
});

describe('splitLayout', () => {
  const map = [
    { id: 'burner', category: 'slider', max: 255 },
    { id: 'drum', category: 'slider', max: 100 },
    { id: 'damper', category: 'slider', max: 80 },
    { id: 'fan', category: 'button', max: 999 },
  ];
  it('keeps a burner slider of max 255 on the main chart and fits the rest', () => {
    expect(splitLayout(map, true)).toEqual({ mainOnly: ['power'], controlYMax: 120 });
  });
  it('computes no main-only controls while the split is off', () => {
    expect(splitLayout(map, false).mainOnly).toEqual([]);
  });
  it('has no control y maximum without small sliders', () => {
    expect(splitLayout([{ id: 'burner', category: 'slider', max: 255 }], true).controlYMax).toBeNull();
  });
});

describe('time texts', () => {
  it.each([
    [65, false, '1:05'],
    [-20, true, '-00:20'],
    [600, true, '10:00'],
    [-5, false, '-0:05'],
  ])('formats %s', (s, pad, text) => {
    expect(formatClock(s, pad)).toBe(text);
  });
  it.each([
    [59.6, '0:59', '1:00'],
    [89.4, '1:29', '1:29'],
    [-3, '-0:03', '0:00'],
  ])('%s s: cut to the second on the live clock, rounded and never negative in editors', (s, live, editor) => {
    expect(formatClock(s)).toBe(live);
    expect(formatRoundedClock(s)).toBe(editor);
  });
  it.each([
    ['16:00', 960],
    ['-0:05', -5],
    ['01:00', 60],
    ['x', 0],
  ])('reads %s', (text, s) => {
    expect(parseClockText(text)).toBe(s);
  });
});
