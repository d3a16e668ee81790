// Setpoint curves: per command id, a list of (roast time, value) points.

export interface SetpointPoint {
  time: number;
  value: number;
}
export type SetpointCurves = Record<string, SetpointPoint[]>;

/** Value of a curve at roast time t: held flat before its first and after its last point. */
export function interpolateSetpoint(points: SetpointPoint[], t: number): number | undefined {
  if (points.length === 0) return undefined;
  let before: SetpointPoint | undefined;
  let after: SetpointPoint | undefined;
  for (const point of points) {
    if (point.time <= t) before = point;
    else if (!after) after = point;
  }
  if (!before) return points[0].value;
  if (!after) return before.value;
  return before.value + ((after.value - before.value) * (t - before.time)) / (after.time - before.time);
}

/** One decimal, halves up: the precision at which a setpoint counts as changed. */
export function roundSetpoint(value: number): number {
  return Math.round(value * 10) / 10;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Curves as stored by a profile or the service, reduced to what can be
 * written: finite times and values only, sorted by time. Anything else would
 * reach the controller as a wrong value.
 */
export function sanitizeSetpoints(raw: unknown): SetpointCurves {
  if (!isObject(raw)) return {};
  const curves: SetpointCurves = {};
  for (const [category, list] of Object.entries(raw)) {
    if (!Array.isArray(list)) continue;
    curves[category] = list
      .filter(
        (point): point is SetpointPoint =>
          isObject(point) && Number.isFinite(point.time) && Number.isFinite(point.value) && typeof point.time === 'number' && typeof point.value === 'number',
      )
      .map(({ time, value }) => ({ time, value }))
      .sort((a, b) => a.time - b.time);
  }
  return curves;
}
