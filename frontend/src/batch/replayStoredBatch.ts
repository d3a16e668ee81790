// Replays a stored roast: it is written to a temporary Artisan file and the
// roasting view picks that file up as soon as its replay panel can start it.
import { exportAlog } from '../bindings/importExport';
import { temporaryDirectory } from '../bindings/shell';
import { useRoastingStore } from '../stores/roastingStore';
import { buildAlogPayload } from './buildAlogPayload';
import { replayTempPath } from './fileNames';
import type { RoastSession } from '../model/roastSession';
import { CONTROL_AIR, CONTROL_DRUM, CONTROL_POWER, CONTROL_PRESSURE, type SessionControlEvent, type SessionDataPoint, type SessionEvent } from '../model/sessionRecords';

const CONTROLS = [
  ['power', CONTROL_POWER, 'Q'],
  ['drumSpeed', CONTROL_DRUM, 'D'],
  ['airSetpoint', CONTROL_AIR, 'A'],
  ['pressure', CONTROL_PRESSURE, 'P'],
] as const;

export function storedControlEvents(controls: readonly SessionControlEvent[]) {
  const out = [];
  for (const c of controls) {
    for (const [field, type, letter] of CONTROLS) {
      const value = c[field];
      if (typeof value === 'number') out.push({ timestamp: c.time, type, value, label: `${letter}${Math.round(value)}` });
    }
  }
  return out;
}

export async function replayStoredBatch(
  session: RoastSession,
  points: readonly SessionDataPoint[],
  events: readonly SessionEvent[],
  controls: readonly SessionControlEvent[],
): Promise<void> {
  if (points.length === 0) return;
  const charge = events.find((e) => e.eventType === 'charge');
  const drop = events.find((e) => e.eventType === 'drop');
  const dryEnd = events.find((e) => e.eventType === 'dry_end');
  const payload = buildAlogPayload(points, session, storedControlEvents(controls), null, charge?.time, {
    drop: drop?.time,
    dryEnd: dryEnd?.time,
  });
  const path = replayTempPath(await temporaryDirectory(), session.id);
  await exportAlog(payload, path);
  useRoastingStore.getState().setPendingReplayPath(path);
  window.dispatchEvent(new CustomEvent('app:navigate', { detail: 'roasting' }));
}
