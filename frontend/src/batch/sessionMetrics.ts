import { computeSessionPhases, firstEvent, type PhaseSpan } from './sessionPhases';

interface TimedEvent {
  type: string;
  time: number;
  bt?: number | null;
}

export interface SessionMetrics {
  roastingTime?: number;
  developmentTime?: number;
  developmentRatio?: number;
  weightLossAmount?: number;
  weightLoss?: number;
  phases: PhaseSpan[];
}

const positive = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

// Metrics of a finished roast from its events and weights (grams).
export function computeSessionMetrics(
  events: readonly TimedEvent[],
  chargeWeight: number | null | undefined,
  dropWeight: number | null | undefined,
): SessionMetrics {
  const charge = firstEvent(events, 'charge');
  const fc = firstEvent(events, 'fc_start');
  const drop = firstEvent(events, 'drop');
  const metrics: SessionMetrics = { phases: computeSessionPhases(events) };
  if (charge && drop) metrics.roastingTime = drop.time - charge.time;
  if (fc && drop) metrics.developmentTime = drop.time - fc.time;
  if (metrics.roastingTime && metrics.developmentTime) {
    metrics.developmentRatio = (metrics.developmentTime / metrics.roastingTime) * 100;
  }
  if (positive(chargeWeight) && typeof dropWeight === 'number' && Number.isFinite(dropWeight)) {
    metrics.weightLossAmount = chargeWeight - dropWeight;
    metrics.weightLoss = (metrics.weightLossAmount / chargeWeight) * 100;
  }
  return metrics;
}
