// A stored roast laid under the live chart as the background curve, on the
// time axis of its own CHARGE.
import type { OverlayControlEvent, OverlayCurve } from '../model/overlayCurve';
import type { RoastSession } from '../model/roastSession';
import type { SessionDetail } from '../model/sessionRows';

const CONTROL_NAMES: [keyof SessionDetail['controlEvents'][number], string][] = [
  ['power', 'power'],
  ['drumSpeed', 'drum'],
  ['airSetpoint', 'fan'],
  ['pressure', 'damper'],
];

export function overlayCurveFromSession(session: RoastSession, detail: SessionDetail, now = new Date()): OverlayCurve {
  const event = (type: string) => detail.events.find((e) => e.eventType === type);
  const charge = event('charge');
  const offset = charge?.time ?? 0;
  const points = detail.dataPoints;
  const first = points[0];
  const relative = (t: number | undefined | null) => (typeof t === 'number' && Number.isFinite(t) ? t - offset : null);
  const controlEvents: OverlayControlEvent[] = [];
  for (const c of detail.controlEvents) {
    for (const [field, eventType] of CONTROL_NAMES) {
      const value = c[field];
      if (typeof value === 'number') controlEvents.push({ timestamp: c.time - offset, eventType, value });
    }
  }
  const lastTime = points.length > 0 ? points[points.length - 1].timestamp - offset : 0;
  return {
    id: session.id,
    name: session.name || `Batch ${session.id.slice(0, 8)}`,
    source: 'artisan',
    filePath: '',
    timeSeries: points.map((p) => p.timestamp - offset),
    btSeries: points.map((p) => (Number.isFinite(p.bt) ? p.bt : null)),
    etSeries: points.map((p) => (Number.isFinite(p.et) ? p.et : null)),
    totalDuration: lastTime,
    firstCrackTime: relative(session.firstCrackTime),
    dryEndTime: relative(session.dryEndTime ?? event('dry_end')?.time),
    dropTime: session.roastingTime ?? null,
    turningPointTime: relative(event('tp')?.time),
    chargeBt: charge?.bt ?? first?.bt ?? null,
    chargeEt: charge?.et ?? first?.et ?? null,
    tpBt: event('tp')?.bt ?? null,
    fcBt: session.firstCrackTemp ?? null,
    dropBt: session.dropTemp ?? null,
    phases: null,
    controlEvents,
    metadata: {
      pointCount: points.length,
      startBt: first?.bt ?? 0,
      dropBtValue: session.dropTemp ?? 0,
      importedAt: now.toISOString(),
      totalRoastTime: session.roastingTime ?? null,
      weight: session.chargeWeight ?? null,
      roasterName: null,
      samplingInterval: points.length > 2 ? points[2].timestamp - points[1].timestamp : null,
    },
  };
}
