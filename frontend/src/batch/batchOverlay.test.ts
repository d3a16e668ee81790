import { describe, expect, it } from 'vitest';
import { overlayCurveFromSession } from './batchOverlay';
import type { RoastSession } from '../model/roastSession';
import type { SessionDetail } from '../model/sessionRows';

const session: RoastSession = {
  id: 'abcdef12-3456',
  startTime: '2026-03-05T10:00:00Z',
  createdAt: '2026-03-05T10:00:00Z',
  updatedAt: '2026-03-05T10:00:00Z',
  notes: '',
  firstCrackTime: 430,
  roastingTime: 570,
  dropTemp: 212,
};

const detail: SessionDetail = {
  dataPoints: [0, 10, 20, 30].map((t) => ({ sessionId: 's', timestamp: t, bt: 150 + t, et: 200 + t, ror: null })),
  events: [
    { id: 0, sessionId: 's', eventType: 'charge', time: 30, bt: 180, et: 230, auto: false },
    { id: 1, sessionId: 's', eventType: 'tp', time: 120, bt: 95, auto: true },
  ],
  phases: [],
  controlEvents: [{ sessionId: 's', time: 60, power: 70 }, { sessionId: 's', time: 90, airSetpoint: 40 }],
};

describe('a stored roast as background curve', () => {
  it('puts every time on the axis of its CHARGE', () => {
    const curve = overlayCurveFromSession(session, detail, new Date('2026-03-06T00:00:00Z'));
    expect(curve.timeSeries).toEqual([-30, -20, -10, 0]);
    expect(curve.firstCrackTime).toBe(400);
    expect(curve.turningPointTime).toBe(90);
    expect(curve.controlEvents).toEqual([
      { timestamp: 30, eventType: 'power', value: 70 },
      { timestamp: 60, eventType: 'fan', value: 40 },
    ]);
    expect(curve).toMatchObject({ name: 'Batch abcdef12', chargeBt: 180, dropTime: 570, dropBt: 212, metadata: { samplingInterval: 10, pointCount: 4 } });
  });
});
