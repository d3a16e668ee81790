import { useEffect, useMemo, useRef, useState } from 'react';
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';
import { useTranslation } from 'react-i18next';
import { toDisplayDelta, toDisplayTemp } from '../model/units';
import { computeRor, hideBefore, parseRorPeriod } from '../model/curveMath';
import { eventStyle } from '../model/eventStyle';
import { formatClock } from '../model/timeText';
import { useChartSettingsStore } from '../stores/chartSettingsStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import type { SessionDataPoint, SessionEvent } from '../model/sessionRecords';

const SERIES = [
  { label: 'ET', color: 'air', shown: true, step: false },
  { label: 'BT', color: 'beans', shown: true, step: false },
  { label: 'BT RoR', color: 'ror', shown: true, step: false },
  { label: 'ET RoR', color: 'airRor', shown: true, step: false },
  { label: 'Burner', color: 'power', shown: true, step: true },
  { label: 'Drum', color: 'speed', shown: false, step: true },
  { label: 'Pressure', color: 'pressure', shown: false, step: true },
] as const;

const ROR_MIN = -30;
const ROR_MAX = 40;

interface BatchChartProps {
  points: readonly SessionDataPoint[];
  events: readonly SessionEvent[];
}

/** A stored roast's curves, with its events marked, following its box's size. */
export function BatchChart({ points, events }: BatchChartProps) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  const [shown, setShown] = useState<boolean[]>(SERIES.map((s) => s.shown));
  const chart = useChartSettingsStore();
  const { temperatureUnit, rorPeriod, baseSmoothWindow } = useGeneralSettingsStore();

  const data = useMemo(() => {
    const times = points.map((p) => p.timestamp);
    const tp = events.find((e) => e.eventType === 'tp')?.time;
    // Without a turning point there is nothing sensible to show as a rate of rise.
    const ror = (values: (number | null)[]) =>
      hideBefore(
        times,
        computeRor(times, values, { period: parseRorPeriod(rorPeriod), radius: baseSmoothWindow, min: ROR_MIN, max: ROR_MAX }),
        tp ?? Number.POSITIVE_INFINITY,
      );
    const temp = (v: number) => (Number.isFinite(v) ? toDisplayTemp(v, temperatureUnit) : null);
    const bt = points.map((p) => (Number.isFinite(p.bt) ? p.bt : null));
    const et = points.map((p) => (Number.isFinite(p.et) ? p.et : null));
    const delta = (v: number | null) => (v === null ? null : toDisplayDelta(v, temperatureUnit));
    return [
      times,
      points.map((p) => temp(p.et)),
      points.map((p) => temp(p.bt)),
      ror(bt).map(delta),
      ror(et).map(delta),
      points.map((p) => p.power ?? null),
      points.map((p) => p.drumSpeed ?? null),
      points.map((p) => p.pressure ?? null),
    ] as uPlot.AlignedData;
  }, [points, events, temperatureUnit, rorPeriod, baseSmoothWindow]);

  useEffect(() => {
    const element = box.current;
    if (!element || points.length === 0) return;
    const colors: Record<string, string> = { ...chart.colors };
    const lastTime = points[points.length - 1].timestamp;
    const markers = (u: uPlot) => {
      const ctx = u.ctx;
      ctx.save();
      for (const event of events) {
        const style = eventStyle(event.eventType);
        const x = u.valToPos(event.time, 'x', true);
        ctx.strokeStyle = style?.color ?? '#888';
        ctx.setLineDash([4, 4]);
        ctx.beginPath();
        ctx.moveTo(x, u.bbox.top);
        ctx.lineTo(x, u.bbox.top + u.bbox.height);
        ctx.stroke();
        ctx.setLineDash([]);
        ctx.fillStyle = style?.color ?? '#888';
        const hasBt = typeof event.bt === 'number' && event.bt > 0;
        if (hasBt) {
          const y = u.valToPos(toDisplayTemp(event.bt!, temperatureUnit), 'temp', true);
          ctx.beginPath();
          ctx.arc(x, y, 4 * devicePixelRatio, 0, Math.PI * 2);
          ctx.fill();
        }
        ctx.font = `${11 * devicePixelRatio}px sans-serif`;
        ctx.fillText(style?.label ?? event.eventType, x + 4, u.bbox.top + 12 * devicePixelRatio);
        const second = hasBt
          ? `${Math.round(toDisplayTemp(event.bt!, temperatureUnit))}° ${formatClock(event.time, true)}`
          : formatClock(event.time, true);
        ctx.fillText(second, x + 4, u.bbox.top + 26 * devicePixelRatio);
      }
      ctx.restore();
    };
    const m = chart.measurementAxis;
    const r = chart.rorAxis;
    const plot = new uPlot(
      {
        width: element.clientWidth || 600,
        height: element.clientHeight || 300,
        legend: { show: false },
        scales: {
          x: { time: false, range: [0, Math.max(lastTime, 1)] },
          temp: { range: [toDisplayTemp(m.min, temperatureUnit), toDisplayTemp(m.max, temperatureUnit)] },
          ror: { range: [toDisplayDelta(r.min, temperatureUnit), toDisplayDelta(r.max, temperatureUnit)] },
          pct: { range: [0, 100] },
        },
        axes: [
          { stroke: '#9ca3af', values: (_u, ticks) => ticks.map((v) => formatClock(v, true)), grid: { stroke: '#374151' } },
          { scale: 'temp', stroke: '#9ca3af', grid: { stroke: '#374151', dash: [4, 4] } },
          { scale: 'ror', side: 1, stroke: '#9ca3af', grid: { show: false } },
        ],
        series: [
          {},
          ...SERIES.map((s, i) => ({
            label: s.label,
            scale: i < 2 ? 'temp' : i < 4 ? 'ror' : 'pct',
            stroke: colors[s.color] ?? '#888',
            width: chart.appearance.lineWidth,
            show: shown[i],
            paths: s.step ? uPlot.paths.stepped!({ align: 1 }) : undefined,
          })),
        ],
        hooks: { draw: [markers] },
      },
      data,
      element,
    );
    const resize = new ResizeObserver(() => plot.setSize({ width: element.clientWidth, height: element.clientHeight || 300 }));
    resize.observe(element);
    return () => {
      resize.disconnect();
      plot.destroy();
    };
  }, [data, events, points, chart, shown, temperatureUnit]);

  if (points.length === 0) return <p className="py-8 text-center text-sm text-text-secondary">{t('batch:noChartData')}</p>;
  const colors: Record<string, string> = { ...chart.colors };
  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap gap-3 text-xs">
        {SERIES.map((s, i) => (
          <label key={s.label} className="flex items-center gap-1" style={{ color: colors[s.color] }}>
            <input type="checkbox" checked={shown[i]} onChange={() => setShown(shown.map((v, j) => (j === i ? !v : v)))} />
            {s.label}
          </label>
        ))}
      </div>
      <div ref={box} className="h-[300px] w-full" />
    </div>
  );
}
