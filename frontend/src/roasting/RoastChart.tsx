// The live roast chart. It owns one uPlot instance: built on mount and when
// a setting that shapes it changes, fed new data at most once per animation
// frame, destroyed on unmount. New points never rebuild it.

import { useEffect, useMemo, useRef } from 'react';
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';
import { useShallow } from 'zustand/react/shallow';
import { useBackgroundCurveStore } from '../stores/backgroundCurveStore';
import { useEventStore } from '../stores/eventStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { useReferenceCurveStore } from '../stores/referenceCurveStore';
import { useRoastingStore } from '../stores/roastingStore';
import { xRange } from './chartAxes';
import { seriesShown, SERIES_SPECS, type MainControl } from '../model/chartConfig';
import { roastChartOptions } from './chartOptions';
import { paintAnnotations, type PaintState } from './chartPainters';
import type { ChartData } from './chartSeries';
import { parseRorPeriod } from '../model/curveMath';
import { liveChartChanges, liveChartData, liveLastSmoothedBt } from './liveChartData';
import { eventTimes, PixelColumnReducer, unitPixelsOf } from './pixelColumns';
import { parseClockText } from '../model/timeText';
import { chartWidthOf, useChartFrames, useChartWidth } from './useChartFrames';
import { useChartSettings } from './useChartSettings';
import { useDarkTheme } from './useDarkTheme';

export interface RoastChartProps {
  height?: number;
  visibility: boolean[];
  hideControlSeries?: boolean;
  mainOnly?: MainControl[];
}

const NO_CONTROLS: MainControl[] = [];

/** The x range from the stores, as two numbers so that components re-render only when it moves. */
export function useXRange(): [number, number] {
  const settings = useChartSettings();
  const reference = useReferenceCurveStore((s) => (s.referenceCurve && s.isVisible ? s.referenceCurve.totalDuration : null));
  const background = useBackgroundCurveStore((s) => (s.curve && s.isVisible ? s.curve.totalDuration : null));
  const range = useRoastingStore(
    useShallow((s) =>
      xRange({
        timeAxis: settings.timeAxis,
        active: s.isCountingDown || s.isRoasting,
        initialCountdownSeconds: s.initialCountdownSeconds,
        referenceDuration: reference,
        backgroundDuration: background,
        replayTotalTime: s.replayTotalTime,
        elapsedTime: s.elapsedTime,
      }),
    ),
  );
  return range;
}

export function RoastChart({ height = 400, visibility, hideControlSeries = false, mainOnly = NO_CONTROLS }: RoastChartProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const chartRef = useRef<uPlot | null>(null);
  const dataRef = useRef<ChartData | null>(null);
  const paintRef = useRef<PaintState | null>(null);
  const reducerRef = useRef(new PixelColumnReducer());
  const width = useChartWidth(containerRef);

  const settings = useChartSettings();
  const dark = useDarkTheme();
  const general = useGeneralSettingsStore(
    useShallow((s) => ({
      radius: s.baseSmoothWindow,
      period: parseRorPeriod(s.rorPeriod),
      fahrenheit: s.temperatureUnit === 'fahrenheit',
      drying: s.dryingPhase,
      maillard: s.maillardPhase,
      development: s.developmentPhase,
    })),
  );
  const reference = useReferenceCurveStore(useShallow((s) => ({ curve: s.referenceCurve, visible: s.isVisible })));
  const background = useBackgroundCurveStore(
    useShallow((s) => ({ curve: s.curve, visible: s.isVisible, opacity: s.opacity, series: s.series })),
  );
  const range = useXRange();

  const shown = useMemo(
    () =>
      SERIES_SPECS.map((_, i) =>
        seriesShown(i, {
          visibility,
          referenceShown: reference.curve !== null && reference.visible,
          backgroundShown: background.curve !== null && background.visible,
          bgSwitches: background.series,
          hideControlSeries,
          mainOnly,
        }),
      ),
    [visibility, reference.curve, reference.visible, background.curve, background.visible, background.series, hideControlSeries, mainOnly],
  );
  const shownRef = useRef(shown);
  const rangeRef = useRef(range);

  // Everything the painters need, read once per frame.
  const inputsRef = useRef({ general, reference, background, settings, hideControlSeries, mainOnly });
  useEffect(() => {
    inputsRef.current = { general, reference, background, settings, hideControlSeries, mainOnly };
  });

  const requestFrame = useChartFrames(() => {
    const u = chartRef.current;
    if (!u) return;
    const { general: g, reference: ref, background: bg, settings: cs, hideControlSeries: hide, mainOnly: main } = inputsRef.current;
    const roasting = useRoastingStore.getState();
    const events = useEventStore.getState().events;
    const t0 = events.find((e) => e.type === 'charge')?.time ?? 0;
    const view = { range: rangeRef.current, width: u.bbox.width, keep: eventTimes(events, t0), unitPixels: unitPixelsOf(u) };
    const data = reducerRef.current.reduce(liveChartData(rangeRef.current), liveChartChanges(), view);
    const last = roasting.dataPoints[roasting.dataPoints.length - 1];
    paintRef.current = {
      events,
      controlEvents: roasting.controlEvents,
      t0,
      lastTime: last ? last.timestamp : null,
      lastSmoothedBt: liveLastSmoothedBt(),
      reference: ref.curve && ref.visible ? ref.curve : null,
      background: bg.curve && bg.visible ? bg.curve : null,
      backgroundEvents: bg.series.events,
      backgroundOpacity: bg.opacity,
      appearance: cs.appearance,
      colors: cs.colors,
      phases: { drying: g.drying, maillard: g.maillard, development: g.development },
      fahrenheit: g.fahrenheit,
      hideControlSeries: hide,
      mainOnly: main,
    };
    // setData keeps the fixed scales and queues one redraw with setScale.
    const changed = data !== dataRef.current;
    if (changed) {
      dataRef.current = data;
      u.setData(data as uPlot.AlignedData);
    }
    const [min, max] = rangeRef.current;
    if (u.scales.x.min !== min || u.scales.x.max !== max) u.setScale('x', { min, max });
    else if (!changed) u.redraw(false, false);
  });

  // Build the chart when its shape changes.
  const hasWidth = width > 0;
  useEffect(() => {
    const el = containerRef.current;
    if (!el || !hasWidth) return;
    const data = liveChartData(rangeRef.current);
    const u = new uPlot(
      roastChartOptions({
        width: chartWidthOf(el),
        height,
        colors: settings.colors,
        appearance: settings.appearance,
        measurementAxis: settings.measurementAxis,
        rorAxis: settings.rorAxis,
        timeStep: parseClockText(settings.timeAxis.step),
        xRange: () => rangeRef.current,
        dark,
        shown: shownRef.current,
        backgroundOpacity: background.opacity,
        draw: (chart) => {
          if (paintRef.current) paintAnnotations(chart, paintRef.current);
        },
      }),
      data as uPlot.AlignedData,
      el,
    );
    chartRef.current = u;
    dataRef.current = data;
    requestFrame();
    return () => {
      u.destroy();
      chartRef.current = null;
    };
  }, [hasWidth, height, settings, dark, background.opacity, general.drying, general.maillard, general.development, requestFrame]);

  useEffect(() => {
    chartRef.current?.setSize({ width, height });
    // The data is reduced to the plot's width.
    requestFrame();
  }, [width, height, requestFrame]);

  // Series switches and the x range change without a rebuild.
  useEffect(() => {
    shownRef.current = shown;
    const u = chartRef.current;
    if (!u) return;
    u.batch(() => {
      shown.forEach((on, i) => {
        if (u.series[i + 1].show !== on) u.setSeries(i + 1, { show: on });
      });
    });
    // A hidden series was reduced without regard to its own extremes.
    requestFrame();
  }, [shown, requestFrame]);

  useEffect(() => {
    rangeRef.current = range;
    requestFrame();
  }, [range, general, reference, background, hideControlSeries, mainOnly, requestFrame]);

  return <div ref={containerRef} className="roast-chart min-w-0 flex-1" data-testid="roast-chart" />;
}
