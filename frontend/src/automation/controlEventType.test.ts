import { describe, expect, it } from 'vitest';
import { CONTROL_EVENT_UNKNOWN, controlEventType, sliderControlEvent } from './controlEventType';

describe('controlEventType', () => {
  it.each([
    ['airflow', 2], ['air', 2], ['air_set', 2],
    ['drum_speed', 1], ['drum', 1], ['speed', 1],
    ['damper', 0], ['pressure', 0],
    ['burner', 3], ['power', 3], ['gas', 3],
    ['Burner', CONTROL_EVENT_UNKNOWN], ['buzzer', CONTROL_EVENT_UNKNOWN], ['toString', CONTROL_EVENT_UNKNOWN],
  ])('%s → %i', (id, type) => {
    expect(controlEventType(id)).toBe(type);
  });
});

describe('sliderControlEvent', () => {
  it.each([
    ['exhaust_set', { type: 2, letter: 'A' }],
    ['FAN', { type: 2, letter: 'A' }],
    ['drum_speed', { type: 1, letter: 'D' }],
    ['burner', { type: 3, letter: 'Q' }],
    ['gas_valve', { type: 3, letter: 'Q' }],
    ['damper', null],
  ])('%s', (id, expected) => {
    expect(sliderControlEvent(id)).toEqual(expected);
  });
});
