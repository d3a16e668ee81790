// The control chart of the split layout: the control steps under the roast
// chart on the same x axis, with the reference curve's control steps of
// every kind painted over them. Built like the roast chart: one uPlot
// instance, rebuilt only when its shape changes, fed in the charts' frames.

import { useEffect, useMemo, useRef } from 'react';
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';
import { useShallow } from 'zustand/react/shallow';
import { useBackgroundCurveStore } from '../stores/backgroundCurveStore';
import { useReferenceCurveStore } from '../stores/referenceCurveStore';
import type { MainControl } from '../model/chartConfig';
import { controlChartOptions } from './chartOptions';
import { paintControlSteps } from './chartPainters';
import type { ChartData } from './chartSeries';
import { CONTROL_SERIES, controlChartData, controlSeriesShown, controlYMax } from './controlChartSeries';
import { liveChartChanges, liveChartData } from './liveChartData';
import { PixelColumnReducer, unitPixelsOf } from './pixelColumns';
import { useXRange } from './RoastChart';
import { parseClockText } from '../model/timeText';
import { chartWidthOf, useChartFrames, useChartWidth } from './useChartFrames';
import { useChartSettings } from './useChartSettings';
import { useDarkTheme } from './useDarkTheme';

export interface ControlChartProps {
  height?: number;
  mainOnly: MainControl[];
  /** The y maximum from the roaster's sliders, or null to fit the data. */
  yMax: number | null;
}

// The roast chart's data last taken, and the control columns picked from it.
interface PickedData {
  source: ChartData | null;
  data: ChartData | null;
}

function pickControlData(range: [number, number], cache: PickedData): ChartData {
  const source = liveChartData(range);
  if (source !== cache.source || cache.data === null) {
    cache.source = source;
    cache.data = controlChartData(source);
  }
  return cache.data;
}

export function ControlChart({ height = 120, mainOnly, yMax }: ControlChartProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const chartRef = useRef<uPlot | null>(null);
  const cacheRef = useRef<PickedData>({ source: null, data: null });
  const reducerRef = useRef(new PixelColumnReducer());
  const shownDataRef = useRef<ChartData | null>(null);
  const width = useChartWidth(containerRef);

  const settings = useChartSettings();
  const dark = useDarkTheme();
  const reference = useReferenceCurveStore(useShallow((s) => ({ curve: s.referenceCurve, visible: s.isVisible })));
  const background = useBackgroundCurveStore(useShallow((s) => ({ loaded: s.curve !== null, visible: s.isVisible, opacity: s.opacity })));
  const range = useXRange();
  const backgroundShown = background.loaded && background.visible;
  const shown = useMemo(() => CONTROL_SERIES.map((_, i) => controlSeriesShown(i, mainOnly, backgroundShown)), [mainOnly, backgroundShown]);

  const rangeRef = useRef(range);
  const paintRef = useRef({ reference: reference.curve && reference.visible ? reference.curve : null, colors: settings.colors });
  useEffect(() => {
    paintRef.current = { reference: reference.curve && reference.visible ? reference.curve : null, colors: settings.colors };
  });

  const requestFrame = useChartFrames(() => {
    const u = chartRef.current;
    if (!u) return;
    const view = { range: rangeRef.current, width: u.bbox.width, keep: [], unitPixels: unitPixelsOf(u) };
    const data = reducerRef.current.reduce(pickControlData(rangeRef.current, cacheRef.current), liveChartChanges(), view);
    const changed = data !== shownDataRef.current;
    if (changed) {
      shownDataRef.current = data;
      u.setData(data as uPlot.AlignedData);
    }
    const top = controlYMax(yMax, data, paintRef.current.reference);
    const [min, max] = rangeRef.current;
    const xMoved = u.scales.x.min !== min || u.scales.x.max !== max;
    if (u.scales.y.max !== top) u.setScale('y', { min: 0, max: top });
    if (xMoved) u.setScale('x', { min, max });
    else if (!changed) u.redraw(false, false);
  });

  const hasWidth = width > 0;
  useEffect(() => {
    const el = containerRef.current;
    if (!el || !hasWidth) return;
    const data = pickControlData(rangeRef.current, cacheRef.current);
    const u = new uPlot(
      controlChartOptions({
        width: chartWidthOf(el),
        height,
        colors: settings.colors,
        lineWidth: settings.appearance.lineWidth,
        timeStep: parseClockText(settings.timeAxis.step),
        xRange: () => rangeRef.current,
        yMax: controlYMax(yMax, data, paintRef.current.reference),
        dark,
        shown,
        backgroundOpacity: background.opacity,
        draw: (chart) => {
          const { reference: curve, colors } = paintRef.current;
          if (curve) paintControlSteps(chart, curve, colors, null);
        },
      }),
      data as uPlot.AlignedData,
      el,
    );
    chartRef.current = u;
    shownDataRef.current = data;
    requestFrame();
    return () => {
      u.destroy();
      chartRef.current = null;
    };
  }, [hasWidth, height, settings, dark, background.opacity, shown, yMax, requestFrame]);

  useEffect(() => {
    chartRef.current?.setSize({ width, height });
    // The data is reduced to the plot's width.
    requestFrame();
  }, [width, height, requestFrame]);

  useEffect(() => {
    rangeRef.current = range;
    requestFrame();
  }, [range, reference, requestFrame]);

  return <div ref={containerRef} className="min-w-0" data-testid="control-chart" />;
}
