// The live screen's hot paths in the browser: one live point through the
// handler, stores and chart series; one chart frame (series update, pixel
// reduction, redraw) at 1,200 and at 18,000 points per series, each against
// a bare uPlot chart drawing every point; a 128x replay of a 20-minute roast through the
// mounted chart. Results go to window.__benchResult.

import { createRoot } from 'react-dom/client';
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';
import { SERIES_SPECS } from '../src/model/chartConfig';
import { DEFAULT_CHART_SETTINGS } from '../src/stores/chartSettingsStore';
import { roastChartOptions } from '../src/roasting/chartOptions';
import { paintAnnotations, type PaintState } from '../src/roasting/chartPainters';
import { ChartSeriesBuilder } from '../src/roasting/chartSeries';
import { eventTimes, PixelColumnReducer, unitPixelsOf } from '../src/roasting/pixelColumns';
import { LivePointHandler } from '../src/roasting/livePointHandler';
import { ControlChart } from '../src/roasting/ControlChart';
import { RoastChart } from '../src/roasting/RoastChart';
import type { RoastingDataPoint } from '../src/model/roastRecords';
import { DEFAULT_SERIES_VISIBILITY } from '../src/model/chartConfig';
import { useEventStore } from '../src/stores/eventStore';
import { useRoastingStore } from '../src/stores/roastingStore';

declare global {
  interface Window {
    __benchResult?: unknown;
    __benchError?: string;
  }
}

function roastPoint(i: number, sessionId = 'live', dt = 1): RoastingDataPoint {
  const t = i * dt;
  const bt = t < 30 ? 200 : 200 - 110 * (1 - Math.exp(-(t - 30) / 25)) + Math.max(0, t - 90) * 0.22;
  return {
    sessionId,
    timestamp: t,
    bt,
    et: 230 + Math.sin(t / 30) * 5,
    ror: 10,
    airRor: 2,
    power: 60 + (i % 120 < 60 ? 0 : 10),
    airflow: 50,
    drumSpeed: 60,
    pressure: 20,
    dbBlocks: [{ dbNumber: 0, rawHex: '', byteCount: 10, parsed: { burner_set: 60 + (i % 240 < 120 ? 0 : 15), air_set: 50, damper_set: 30 } }],
  };
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const env = {
  settings: () => ({ duplicateInterpolation: 0, spikeFilterLevel: 0, dischargeDetectionEnabled: true, dischargeDetectionCountdown: 15 }),
  controlCommandMap: () => null,
};

function resetRecording(sessionId = 'bench') {
  useRoastingStore.getState().reset();
  useEventStore.getState().clearEvents();
  useEventStore.getState().resetDetection();
  useRoastingStore.getState().startStandby();
  useRoastingStore.getState().startRoasting({ id: sessionId });
}

function seriesInput(builderPoints: RoastingDataPoint[]) {
  const charge = useEventStore.getState().events.find((e) => e.type === 'charge');
  return { points: builderPoints, chargeTime: charge?.time ?? null, reference: null, background: null, radius: 3, period: 20, emptyRange: [0, 1020] as [number, number] };
}

/**
 * Milliseconds per point around each mark: ten windows of 20 points from 100
 * points before the mark to 100 after; the median window's mean (a garbage
 * collection landing in one window does not count as the path's cost) and
 * the slowest window's mean.
 */
function livePath(marks: number[]) {
  resetRecording();
  const handler = new LivePointHandler(env);
  const builder = new ChartSeriesBuilder();
  const windows = new Map<number, number[]>(marks.map((m) => [m, []]));
  const last = Math.max(...marks) + 100;
  let windowStart = 0;
  for (let i = 0; i < last; i++) {
    const mark = marks.find((m) => i >= m - 100 && i < m + 100);
    if (mark !== undefined && (i - (mark - 100)) % 20 === 0) windowStart = performance.now();
    handler.handle(roastPoint(i));
    builder.update(seriesInput(useRoastingStore.getState().dataPoints));
    if (mark !== undefined && (i - (mark - 100)) % 20 === 19) windows.get(mark)!.push((performance.now() - windowStart) / 20);
  }
  handler.dispose();
  const result: Record<string, { medianMs: number; slowestWindowMs: number }> = {};
  for (const [mark, means] of windows) result[`point${mark}`] = { medianMs: median(means), slowestWindowMs: Math.max(...means) };
  return result;
}


/** One frame of `points` per series, `dt` seconds apart, on a 1,200-pixel chart whose axis spans them. */
async function chartFrame(points: number, dt: number, frames = 60) {
  resetRecording();
  const handler = new LivePointHandler(env);
  for (let i = 0; i < points; i++) handler.handle(roastPoint(i, 'live', dt));
  handler.dispose();
  const builder = new ChartSeriesBuilder();
  const all = useRoastingStore.getState().dataPoints;
  const growing = all.slice(0, points - frames);
  builder.update(seriesInput(growing));
  const s = DEFAULT_CHART_SETTINGS;
  const paint: PaintState = {
    events: useEventStore.getState().events,
    controlEvents: useRoastingStore.getState().controlEvents,
    t0: useEventStore.getState().events.find((e) => e.type === 'charge')?.time ?? 0,
    lastTime: all[all.length - 1].timestamp,
    lastSmoothedBt: 200,
    reference: null,
    background: null,
    backgroundEvents: true,
    backgroundOpacity: 0.5,
    appearance: { ...s.appearance, phaseBackground: true },
    colors: s.colors,
    phases: { drying: { min: 30, max: 160, color: '#4ade80' }, maillard: { min: 160, max: 190, color: '#d4a017' }, development: { min: 190, max: 230, color: '#f97316' } },
    fahrenheit: false,
    hideControlSeries: false,
    mainOnly: [],
  };
  const ours = new uPlot(
    roastChartOptions({
      width: 1200,
      height: 500,
      colors: s.colors,
      appearance: s.appearance,
      measurementAxis: s.measurementAxis,
      rorAxis: s.rorAxis,
      timeStep: 60,
      xRange: () => [-60, points * dt + 60],
      dark: true,
      shown: SERIES_SPECS.map(() => true),
      backgroundOpacity: 0.5,
      draw: (u) => paintAnnotations(u, paint),
    }),
    builder.data() as uPlot.AlignedData,
    document.getElementById('chart')!,
  );
  const bareData = builder.data();
  const bare = new uPlot(
    {
      width: 1200,
      height: 500,
      scales: { x: { time: false, range: [-60, points * dt + 60] } },
      series: [{}, ...SERIES_SPECS.map((spec) => ({ stroke: s.colors[spec.color], scale: spec.scale }))],
    },
    bareData as uPlot.AlignedData,
    document.getElementById('bare')!,
  );
  const reducer = new PixelColumnReducer();
  const keep = eventTimes(paint.events, paint.t0);
  const oursMs: number[] = [];
  const reduceMs: number[] = [];
  const bareMs: number[] = [];
  for (let f = 0; f < frames; f++) {
    growing.push(all[points - frames + f]);
    // Our frame: series update, reduction to the plot's pixels, data, redraw with the annotations.
    let t = performance.now();
    builder.update(seriesInput(growing));
    const reducing = performance.now();
    const drawn = reducer.reduce(builder.data(), builder, { range: [-60, points * dt + 60], width: ours.bbox.width, keep, unitPixels: unitPixelsOf(ours) });
    reduceMs.push(performance.now() - reducing);
    ours.setData(drawn as uPlot.AlignedData);
    await null;
    oursMs.push(performance.now() - t);
    // The bare chart: the same data handed over whole.
    const data = builder.data().map((col) => col.slice()) as uPlot.AlignedData;
    t = performance.now();
    bare.setData(data);
    await null;
    bareMs.push(performance.now() - t);
    await new Promise((r) => requestAnimationFrame(r));
  }
  const drawnPoints = reducer.reduce(builder.data(), builder, { range: [-60, points * dt + 60], width: ours.bbox.width, keep, unitPixels: unitPixelsOf(ours) })[0].length;
  ours.destroy();
  bare.destroy();
  return { series: 23, points, drawnPoints, oursP50: median(oursMs), reduceP50: median(reduceMs), bareP50: median(bareMs), ratioToBare: median(oursMs) / median(bareMs) };
}

async function replay128(points = 1200, speed = 128, withChart = true, split = false) {
  resetRecording('replay-bench');
  const root = createRoot(document.getElementById('root')!);
  if (withChart) {
    root.render(
      <>
        <RoastChart height={560} visibility={DEFAULT_SERIES_VISIBILITY} hideControlSeries={split} />
        {split && <ControlChart mainOnly={[]} yMax={null} />}
      </>,
    );
  }
  await new Promise((r) => setTimeout(r, 300));
  const longTasks: number[] = [];
  const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => longTasks.push(e.duration)));
  observer.observe({ type: 'longtask', buffered: false });
  const handler = new LivePointHandler(env);
  const started = performance.now();
  let maxGap = 0;
  let lastTick = performance.now();
  await new Promise<void>((done) => {
    let i = 0;
    const interval = 1000 / speed;
    const tick = () => {
      const now = performance.now();
      maxGap = Math.max(maxGap, now - lastTick);
      lastTick = now;
      // Points due by now, as the back end would have sent them.
      const due = Math.min(points, Math.floor((now - started) / interval) + 1);
      while (i < due) handler.handle(roastPoint(i++, 'replay'));
      if (i >= points) done();
      else setTimeout(tick, 0);
    };
    tick();
  });
  await new Promise((r) => setTimeout(r, 300));
  observer.disconnect();
  handler.dispose();
  const recorded = useRoastingStore.getState().dataPoints.length;
  root.unmount();
  return { points, recorded, lost: points - recorded, seconds: (performance.now() - started) / 1000, longestTaskMs: Math.max(0, ...longTasks), longTasksOver50: longTasks.filter((d) => d > 50).length, maxTimerGapMs: maxGap };
}

async function main() {
  livePath([100, 3600]); // warm-up: the figures are for compiled code, as in a roast's first minutes after start-up
  const live = livePath([100, 3600]);
  // One 30-minute roast polled every 1.5 s and every 100 ms; each three
  // times, interleaved, so that a busy spell on the machine shows as a spread.
  const frames = [];
  for (let round = 0; round < 3; round++) frames.push(await chartFrame(1200, 1.5), await chartFrame(18000, 0.1));
  const small = median(frames.filter((f) => f.points === 1200).map((f) => f.oursP50));
  const large = median(frames.filter((f) => f.points === 18000).map((f) => f.oursP50));
  const frame = { runs: frames, oursLargeToSmall: large / small };
  const replay = await replay128();
  const replaySplit = await replay128(1200, 128, true, true);
  const replayWithoutChart = await replay128(1200, 128, false);
  window.__benchResult = { live, frame, replay, replaySplit, replayWithoutChart };
}

main().catch((error) => {
  window.__benchError = String(error?.stack ?? error);
});
