// The control chart's place under the roast chart: shown only in the split layout.

import { useSplitChartLayout } from './ChartArea';
import { ControlChart } from './ControlChart';

const CONTROL_CHART_HEIGHT = 120;

export function ControlChartArea() {
  const { splitChart, mainOnly, controlYMax } = useSplitChartLayout();
  if (!splitChart) return null;
  return (
    <div className="shrink-0 overflow-hidden rounded-lg border border-border bg-surface">
      <ControlChart height={CONTROL_CHART_HEIGHT} mainOnly={mainOnly} yMax={controlYMax} />
    </div>
  );
}
