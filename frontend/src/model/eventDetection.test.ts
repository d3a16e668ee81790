import { describe, expect, it } from 'vitest';
import {
  createDetectionState,
  DEFAULT_DETECTION_SETTINGS,
  detectEvents,
  rearmDetector,
  type DetectionSettings,
} from './eventDetection';
import type { RoastEvent, RoastEventType } from './roastRecords';

class Ledger {
  events: RoastEvent[] = [];
  hasEvent(type: RoastEventType) {
    return this.events.some((e) => e.type === type);
  }
  addEvent(event: RoastEvent) {
    if (!this.hasEvent(event.type)) this.events.push(event);
  }
  remove(type: RoastEventType) {
    this.events = this.events.filter((e) => e.type !== type);
  }
  get(type: RoastEventType) {
    return this.events.find((e) => e.type === type);
  }
}

type Sample = [t: number, bt: number | null, et?: number | null];

function run(samples: Sample[], settings: Partial<DetectionSettings> = {}, ledger = new Ledger(), state = createDetectionState()) {
  const merged = { ...DEFAULT_DETECTION_SETTINGS, ...settings };
  let n = 0;
  for (const [timestamp, bt, et = 150] of samples) detectEvents(state, { timestamp, bt, et }, merged, ledger, () => `id${n++}`);
  return { ledger, state };
}

const pre = (...events: Array<[RoastEventType, number]>) => {
  const ledger = new Ledger();
  for (const [type, time] of events) ledger.addEvent({ id: type, type, time, bt: 0, et: 0, auto: false });
  return ledger;
};

describe('detectEvents', () => {
  it('places CHARGE at the peak once the fall reaches 7', () => {
    const { ledger, state } = run([[0, 200], [1, 201], [2, 199], [3, 195]]);
    expect(ledger.hasEvent('charge')).toBe(false);
    run([[4, 194]], {}, ledger, state);
    expect(ledger.get('charge')).toMatchObject({ time: 1, bt: 201, auto: true });
  });

  it('places TP at the minimum when the third rise arrives', () => {
    const { ledger, state } = run([[10, 150], [11, 120], [12, 95], [13, 94], [14, 96], [15, 97]], {}, pre(['charge', 0]));
    expect(ledger.hasEvent('tp')).toBe(false);
    run([[16, 98]], {}, ledger, state);
    expect(ledger.get('tp')).toMatchObject({ time: 13, bt: 94 });
  });

  it.each<[string, Sample[], Array<[RoastEventType, number]>, Partial<DetectionSettings>, RoastEventType, number | null]>([
    ['DRY on an upward crossing of 160', [[0, 159.8], [1, 160.3]], [['charge', 0], ['tp', 0]], {}, 'dry_end', 1],
    ['no DRY when the points start above 160', [[0, 161], [1, 170]], [['charge', 0], ['tp', 0]], {}, 'dry_end', null],
    ['no DRY before TP', [[0, 159], [1, 161]], [['charge', 0]], {}, 'dry_end', null],
    ['FC needs DRY', [[0, 194], [1, 196]], [['charge', 0], ['tp', 0]], {}, 'fc_start', null],
    ['FC on crossing 195', [[0, 194], [1, 196]], [['charge', 0], ['tp', 0], ['dry_end', 0]], {}, 'fc_start', 1],
    ['SC stays off by default', [[0, 224], [1, 226]], [['charge', 0], ['fc_start', 0]], {}, 'sc_start', null],
    ['SC when switched on', [[0, 224], [1, 226]], [['charge', 0], ['fc_start', 0]], { autoDetect: { ...DEFAULT_DETECTION_SETTINGS.autoDetect, sc: true } }, 'sc_start', 1],
    ['DROP at the post-crack peak after a 3-degree fall', [[0, 210], [1, 212], [2, 209]], [['charge', 0], ['fc_start', 0]], {}, 'drop', 1],
    ['no DROP without FC', [[0, 210], [1, 212], [2, 200]], [['charge', 0]], {}, 'drop', null],
    ['a switched-off detector adds nothing', [[0, 200], [1, 201], [2, 190]], [], { autoDetect: { ...DEFAULT_DETECTION_SETTINGS.autoDetect, charge: false } }, 'charge', null],
  ])('%s', (_name, samples, existing, settings, type, time) => {
    const { ledger } = run(samples, settings, pre(...existing));
    expect(ledger.get(type)?.time ?? null).toBe(time);
  });

  it('follows ET with referenceTemp "et" but keeps TP on the bean temperature', () => {
    const { ledger } = run(
      [[0, 100, 250], [1, 100, 252], [2, 100, 244], [3, 90, 240], [4, 80, 240], [5, 81, 240], [6, 82, 240], [7, 83, 240]],
      { referenceTemp: 'et' },
    );
    expect(ledger.get('charge')).toMatchObject({ time: 1, bt: 252 });
    expect(ledger.get('tp')).toMatchObject({ time: 4, bt: 80 });
  });

  it.each([null, Number.NaN])('never fires CHARGE or DROP on a missing reading (%s)', (missing) => {
    const charge = run([[0, 200], [1, 201], [2, missing], [3, missing], [4, 200]]);
    expect(charge.ledger.hasEvent('charge')).toBe(false);
    const drop = run([[0, 210], [1, 212], [2, missing], [3, 211]], {}, pre(['charge', 0], ['fc_start', 0]));
    expect(drop.ledger.hasEvent('drop')).toBe(false);
    const et = run([[0, 200, 150], [1, 201, missing], [2, 195, 150]], { referenceTemp: 'et' });
    expect(et.ledger.hasEvent('charge')).toBe(false);
  });

  it.each([null, Number.NaN])('a missing ET (%s) leaves detection on the bean temperature working', (missing) => {
    const bt = [200, 201, 194, 150, 120, 95, 94, 96, 97, 98, 159, 161, 194, 196, 200, 196];
    const { ledger } = run(bt.map((value, t): Sample => [t, value, missing]));
    expect(ledger.events.map((e) => [e.type, e.time])).toEqual([
      ['charge', 1],
      ['tp', 6],
      ['dry_end', 11],
      ['fc_start', 13],
      ['drop', 14],
    ]);
    expect(ledger.get('charge')).toMatchObject({ bt: 201 });
    // No probe, no temperature: the events leave ET out rather than claim 0.
    for (const event of ledger.events) expect(event).not.toHaveProperty('et');
  });

  // ET the reference; BT missing at the points that decide DRY, FC, SC, and
  // at the minimum and the post-crack peak; ET missing where CHARGE peaks.
  it.each<[string, Sample[], Array<[RoastEventType, number]>, RoastEventType, Partial<RoastEvent>, 'bt' | 'et']>([
    ['DRY', [[0, 150, 158], [1, null, 161]], [['charge', 0], ['tp', 0]], 'dry_end', { time: 1, et: 161 }, 'bt'],
    ['FC', [[0, 190, 194], [1, Number.NaN, 196]], [['charge', 0], ['tp', 0], ['dry_end', 0]], 'fc_start', { time: 1, et: 196 }, 'bt'],
    ['SC', [[0, 220, 224], [1, null, 226]], [['charge', 0], ['tp', 0], ['dry_end', 0], ['fc_start', 0]], 'sc_start', { time: 1, et: 226 }, 'bt'],
    ['CHARGE at a peak without ET', [[0, 200, 230], [1, 201, null], [2, 194, 222]], [], 'charge', { time: 1, bt: 201 }, 'et'],
  ])('keeps a missing temperature missing on %s', (_name, samples, before, type, expected, missingKey) => {
    const { ledger } = run(samples, { referenceTemp: missingKey === 'bt' ? 'et' : 'bt', autoDetect: { ...DEFAULT_DETECTION_SETTINGS.autoDetect, sc: true } }, pre(...before));
    const event = ledger.get(type);
    expect(event).toMatchObject({ ...expected, auto: true });
    expect(event).not.toHaveProperty(missingKey);
  });

  it('keeps ET missing on TP and DROP when it was missing at the minimum and the peak', () => {
    const tp = run([[10, 150], [11, 94, null], [12, 96], [13, 97], [14, 98]], {}, pre(['charge', 0]));
    expect(tp.ledger.get('tp')).toMatchObject({ time: 11, bt: 94 });
    expect(tp.ledger.get('tp')).not.toHaveProperty('et');
    const drop = run([[0, 210], [1, 214, null], [2, 210]], {}, pre(['charge', 0], ['fc_start', 0]));
    expect(drop.ledger.get('drop')).toMatchObject({ time: 1, bt: 214 });
    expect(drop.ledger.get('drop')).not.toHaveProperty('et');
  });

  it('TP waits for a bean temperature when ET is the reference', () => {
    const { ledger } = run(
      [[0, 100, 250], [1, 100, 252], [2, 100, 244], [3, 90, 240], [4, 80, 240], [5, null, 240], [6, 81, 240], [7, 82, 240], [8, 83, 240]],
      { referenceTemp: 'et' },
    );
    expect(ledger.get('charge')).toMatchObject({ time: 1 });
    expect(ledger.get('tp')).toMatchObject({ time: 4, bt: 80 });
  });

  it('places CHARGE at the last point of a flat preheat, where the fall begins', () => {
    const { ledger } = run([[0, 198], [1, 200], [2, 200], [3, 200], [4, 200], [5, 196], [6, 190]]);
    expect(ledger.get('charge')).toMatchObject({ time: 4, bt: 200 });
  });

  it('re-arms a removed CHARGE from the next point instead of re-adding it at once', () => {
    const { ledger, state } = run([[0, 200], [1, 201], [2, 194]]);
    expect(ledger.hasEvent('charge')).toBe(true);
    ledger.remove('charge');
    rearmDetector(state, 'charge');
    run([[3, 193], [4, 190]], {}, ledger, state);
    expect(ledger.hasEvent('charge')).toBe(false);
    run([[5, 186]], {}, ledger, state);
    expect(ledger.get('charge')?.time).toBe(3);
  });

  it.each<[RoastEventType, Sample[], Array<[RoastEventType, number]>]>([
    ['tp', [[0, 100], [1, 90], [2, 91], [3, 92], [4, 93]], [['charge', 0]]],
    ['drop', [[0, 210], [1, 212], [2, 208]], [['charge', 0], ['fc_start', 0]]],
  ])('re-arms a removed %s as well', (type, samples, existing) => {
    const { ledger, state } = run(samples, {}, pre(...existing));
    expect(ledger.hasEvent(type)).toBe(true);
    ledger.remove(type);
    rearmDetector(state, type);
    const last = samples[samples.length - 1];
    run([[last[0] + 1, last[1]]], {}, ledger, state);
    expect(ledger.hasEvent(type)).toBe(false);
  });
});
