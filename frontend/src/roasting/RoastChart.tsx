// The live roast chart. It owns one uPlot instance: built on mount and when
// a setting that shapes it changes, fed new data at most once per animation
// frame, destroyed on unmount. New points never rebuild it.

import { useEffect, useMemo, useRef, useState } from 'react';
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';
import { useShallow } from 'zustand/react/shallow';
import { useBackgroundCurveStore } from '../stores/backgroundCurveStore';
import { useEventStore } from '../stores/eventStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { useReferenceCurveStore } from '../stores/referenceCurveStore';
import { useRoastingStore } from '../stores/roastingStore';
import { xRange } from './chartAxes';
import { seriesShown, SERIES_SPECS, type MainControl } from './chartConfig';
import { roastChartOptions } from './chartOptions';
import { paintAnnotations, type PaintState } from './chartPainters';
import { ChartSeriesBuilder } from './chartSeries';
import { parseRorPeriod } from './curveMath';
import { parseClockText } from './timeText';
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
  const builderRef = useRef(new ChartSeriesBuilder());
  const paintRef = useRef<PaintState | null>(null);
  const [width, setWidth] = useState(0);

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

  // Width follows the container.
  useEffect(() => {
    const el = containerRef.current;
    if (!el) return;
    const observer = new ResizeObserver(() => setWidth(Math.max(100, Math.floor(el.clientWidth) - 16)));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Everything the painters and the data need, read once per frame.
  const inputsRef = useRef({ general, reference, background, settings, hideControlSeries, mainOnly });
  useEffect(() => {
    inputsRef.current = { general, reference, background, settings, hideControlSeries, mainOnly };
  });

  // The frame loop: coalesces store changes into one data update and redraw per frame.
  const requestFrameRef = useRef<() => void>(() => {});
  useEffect(() => {
    let frame = 0;
    let waiting: ReturnType<typeof setTimeout> | null = null;
    let lastEnd = 0;
    let lastCost = 0;
    const render = () => {
      frame = 0;
      const u = chartRef.current;
      if (!u) return;
      const started = performance.now();
      const { general: g, reference: ref, background: bg, settings: cs, hideControlSeries: hide, mainOnly: main } = inputsRef.current;
      const roasting = useRoastingStore.getState();
      const events = useEventStore.getState().events;
      const charge = events.find((e) => e.type === 'charge');
      const builder = builderRef.current;
      const changed = builder.update({
        points: roasting.dataPoints,
        chargeTime: charge?.time ?? null,
        reference: ref.curve,
        background: bg.curve,
        radius: g.radius,
        period: g.period,
        emptyRange: rangeRef.current,
      });
      const last = roasting.dataPoints[roasting.dataPoints.length - 1];
      paintRef.current = {
        events,
        controlEvents: roasting.controlEvents,
        t0: charge?.time ?? 0,
        lastTime: last ? last.timestamp : null,
        lastSmoothedBt: builder.lastSmoothedBt(),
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
      if (changed) u.setData(builder.data() as uPlot.AlignedData);
      const [min, max] = rangeRef.current;
      if (u.scales.x.min !== min || u.scales.x.max !== max) u.setScale('x', { min, max });
      else if (!changed) u.redraw(false, false);
      // The redraw itself runs in a microtask right after this frame's work.
      queueMicrotask(() => {
        lastEnd = performance.now();
        lastCost = lastEnd - started;
      });
    };
    // At most one redraw per animation frame, and never more than half the
    // page's time: a fast replay would otherwise keep the page busy drawing.
    const request = () => {
      if (frame !== 0 || waiting !== null) return;
      const rest = lastEnd + lastCost - performance.now();
      if (rest <= 0) {
        frame = requestAnimationFrame(render);
        return;
      }
      waiting = setTimeout(() => {
        waiting = null;
        frame = requestAnimationFrame(render);
      }, rest);
    };
    requestFrameRef.current = request;
    const unsubRoasting = useRoastingStore.subscribe((s, p) => {
      if (s.dataPointsVersion !== p.dataPointsVersion || s.dataPoints !== p.dataPoints) request();
    });
    const unsubEvents = useEventStore.subscribe((s, p) => {
      if (s.events !== p.events) request();
    });
    return () => {
      unsubRoasting();
      unsubEvents();
      if (frame !== 0) cancelAnimationFrame(frame);
      if (waiting !== null) clearTimeout(waiting);
    };
  }, []);

  // Build the chart when its shape changes.
  const hasWidth = width > 0;
  useEffect(() => {
    const el = containerRef.current;
    if (!el || !hasWidth) return;
    const u = new uPlot(
      roastChartOptions({
        width: Math.max(100, Math.floor(el.clientWidth) - 16),
        height,
        colors: settings.colors,
        appearance: settings.appearance,
        measurementAxis: settings.measurementAxis,
        rorAxis: settings.rorAxis,
        timeStep: parseClockText(settings.timeAxis.step),
        xRange: rangeRef.current,
        dark,
        shown: shownRef.current,
        backgroundOpacity: background.opacity,
        draw: (chart) => {
          if (paintRef.current) paintAnnotations(chart, paintRef.current);
        },
      }),
      builderRef.current.data() as uPlot.AlignedData,
      el,
    );
    chartRef.current = u;
    requestFrameRef.current();
    return () => {
      u.destroy();
      chartRef.current = null;
    };
  }, [hasWidth, height, settings, dark, background.opacity, general.drying, general.maillard, general.development]);

  useEffect(() => {
    chartRef.current?.setSize({ width, height });
  }, [width, height]);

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
  }, [shown]);

  useEffect(() => {
    rangeRef.current = range;
    requestFrameRef.current();
  }, [range, general, reference, background, hideControlSeries, mainOnly]);

  return <div ref={containerRef} className="roast-chart min-w-0 flex-1" data-testid="roast-chart" />;
}
