// The data both live charts draw, built once for the page: the main chart
// and the control chart read it in their own frames, and the series builder
// does the work of a new point only once.

import { useBackgroundCurveStore } from '../stores/backgroundCurveStore';
import { useEventStore } from '../stores/eventStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { useReferenceCurveStore } from '../stores/referenceCurveStore';
import { useRoastingStore } from '../stores/roastingStore';
import { ChartSeriesBuilder, type ChangeLog, type ChartData } from './chartSeries';
import { parseRorPeriod } from '../model/curveMath';

const builder = new ChartSeriesBuilder();

/** The charts' data from the stores as they are now; the same array until something changes. */
export function liveChartData(emptyRange: [number, number]): ChartData {
  const general = useGeneralSettingsStore.getState();
  const charge = useEventStore.getState().events.find((e) => e.type === 'charge');
  builder.update({
    points: useRoastingStore.getState().dataPoints,
    chargeTime: charge?.time ?? null,
    reference: useReferenceCurveStore.getState().referenceCurve,
    background: useBackgroundCurveStore.getState().curve,
    radius: general.baseSmoothWindow,
    period: parseRorPeriod(general.rorPeriod),
    emptyRange,
  });
  return builder.data();
}

/** How the charts' data changed, for their pixel reductions. */
export function liveChartChanges(): ChangeLog {
  return builder;
}

/** The smoothed bean temperature of the last recorded point, as last built. */
export function liveLastSmoothedBt(): number | null {
  return builder.lastSmoothedBt();
}
