// The batch detail's table of control changes: one row per moment a control
// value changed, with the temperatures of that moment.
import type { SessionControlEvent, SessionDataPoint } from '../model/sessionRecords';

export interface ControlRow {
  time: number;
  et: number | null;
  bt: number | null;
  etRor: number | null;
  btRor: number | null;
  burner: number | null;
  air: number | null;
  damper: number | null;
  drum: number | null;
  changed: { burner: boolean; air: boolean; damper: boolean; drum: boolean };
}

const CHANNELS = [
  ['burner', 'power'],
  ['air', 'airSetpoint'],
  ['damper', 'pressure'],
  ['drum', 'drumSpeed'],
] as const;

type Channel = (typeof CHANNELS)[number][0];

export function buildControlRows(events: readonly SessionControlEvent[], points: readonly SessionDataPoint[]): ControlRow[] {
  const byTime = new Map<number, SessionControlEvent[]>();
  for (const e of [...events].sort((a, b) => a.time - b.time)) {
    const key = Math.round(e.time * 10) / 10;
    const list = byTime.get(key) ?? [];
    list.push(e);
    byTime.set(key, list);
  }
  const current: Record<Channel, number | null> = { burner: null, air: null, damper: null, drum: null };
  const rows: ControlRow[] = [];
  let previous: Record<Channel, number | null> | null = null;
  for (const [time, group] of byTime) {
    for (const e of group) for (const [channel, field] of CHANNELS) if (typeof e[field] === 'number') current[channel] = e[field] as number;
    const changed = {
      burner: previous === null || previous.burner !== current.burner,
      air: previous === null || previous.air !== current.air,
      damper: previous === null || previous.damper !== current.damper,
      drum: previous === null || previous.drum !== current.drum,
    };
    if (previous !== null && !Object.values(changed).some(Boolean)) continue;
    previous = { ...current };
    const after = points.findIndex((p) => p.timestamp >= time);
    const nearest = nearestPoint(points, time, after);
    let etRor: number | null = null;
    if (after > 0) {
      const a = points[after - 1];
      const b = points[after];
      const dt = b.timestamp - a.timestamp;
      if (dt > 0 && Number.isFinite(a.et) && Number.isFinite(b.et)) etRor = ((b.et - a.et) / dt) * 60;
    }
    rows.push({
      time,
      et: nearest && Number.isFinite(nearest.et) ? nearest.et : null,
      bt: nearest && Number.isFinite(nearest.bt) ? nearest.bt : null,
      etRor,
      btRor: nearest?.ror ?? null,
      ...current,
      changed,
    });
  }
  return rows;
}

// Closest point in time, looking no further than the first point after `time`.
function nearestPoint(points: readonly SessionDataPoint[], time: number, after: number): SessionDataPoint | undefined {
  const end = after < 0 ? points.length : after + 1;
  let best: SessionDataPoint | undefined;
  for (let i = 0; i < end; i++) {
    if (!best || Math.abs(points[i].timestamp - time) < Math.abs(best.timestamp - time)) best = points[i];
  }
  return best;
}
