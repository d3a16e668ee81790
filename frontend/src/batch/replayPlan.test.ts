import { describe, expect, it } from 'vitest';
import {
  pendingControlEvents,
  pendingRoastEvents,
  replayFileName,
} from './replayPlan';
import type { ReplayLoadResult } from '../bindings/replay';

const result: ReplayLoadResult = {
  success: true,
  pointCount: 600,
  totalTime: 600,
  name: 'x',
  controlEvents: [
    { timestamp: 30, eventType: 'power', value: 64.6 },
    { timestamp: 40, eventType: 'fan', value: 3 },
  ],
  chargeBt: 200,
  chargeEt: 230,
  turningPointTime: 90,
  tpBt: 95,
  dryEndTime: 0,
  dryEndBt: 150,
  firstCrackTime: 400,
  fcBt: null,
  dropTime: 520,
  dropBt: 210,
};

describe('replay plan', () => {
  it.each([
    ['/home/op/Roasts/Kenya.ALOG', 'Kenya'],
    ['/tmp/a.b.alog', 'a.b'],
    ['plain', 'plain'],
  ])('names %j as %j', (path, name) => expect(replayFileName(path)).toBe(name));

  it('queues control events with their codes, unknown names as -1', () => {
    expect(pendingControlEvents(result)).toEqual([
      { timestamp: 30, type: 3, value: 64.6, label: 'Q65' },
      { timestamp: 40, type: -1, value: 3, label: 'Q3' },
    ]);
  });

  it('queues the summary events; a dry end at 0 is not queued, a missing BT counts as 0', () => {
    expect(pendingRoastEvents(result).map((e) => [e.type, e.time, e.bt, e.et])).toEqual([
      ['charge', 0, 200, 230],
      ['tp', 90, 95, 0],
      ['fc_start', 400, 0, 0],
      ['drop', 520, 210, 0],
    ]);
    expect(pendingRoastEvents({ ...result, chargeBt: null }).map((e) => e.type)).not.toContain('charge');
  });
});
