// The seven annotations painted over the roast chart after every redraw, in
// order: phase bands, roast-phase bar, recording events, reference events,
// background events, reference control steps, recording control events.
// Positions come from the chart's value-to-pixel conversion; sizes marked
// "scaled" follow the device pixel ratio.

import type uPlot from 'uplot';
import { backgroundMarkers, KIND_CHANNEL, phaseBarSegments, referenceControlSteps, referenceMarkers } from './annotations';
import type { ChartAppearance, ChartColors, MainControl } from '../model/chartConfig';
import { withOpacity } from '../model/chartConfig';
import { eventStyle } from '../model/eventStyle';
import type { OverlayCurve } from '../model/overlayCurve';
import { formatClock } from '../model/timeText';
import type { RoastEvent, RoastingControlEvent } from '../model/roastRecords';

export interface PhaseRange {
  min: number;
  max: number;
  color: string;
}

export interface PaintState {
  events: RoastEvent[];
  controlEvents: RoastingControlEvent[];
  t0: number;
  lastTime: number | null;
  lastSmoothedBt: number | null;
  reference: OverlayCurve | null;
  background: OverlayCurve | null;
  backgroundEvents: boolean;
  backgroundOpacity: number;
  appearance: ChartAppearance;
  colors: ChartColors;
  phases: { drying: PhaseRange; maillard: PhaseRange; development: PhaseRange };
  fahrenheit: boolean;
  hideControlSeries: boolean;
  mainOnly: MainControl[];
}

const FONT = 'Geist, "Geist Sans", sans-serif';
const isDark = () => document.documentElement.classList.contains('dark');

function plot(u: uPlot) {
  const { left, top, width, height } = u.bbox;
  return { left, top, right: left + width, bottom: top + height, width, height };
}

function inside(x: number, p: ReturnType<typeof plot>): boolean {
  return Number.isFinite(x) && x >= p.left && x <= p.right;
}

function tempText(celsius: number, fahrenheit: boolean): string {
  return fahrenheit ? `${((celsius * 9) / 5 + 32).toFixed(1)} °F` : `${celsius.toFixed(1)} °C`;
}

export function paintAnnotations(u: uPlot, s: PaintState): void {
  const ctx = u.ctx;
  ctx.save();
  try {
    const dpr = window.devicePixelRatio || 1;
    if (s.appearance.phaseBackground) paintPhaseBands(u, s);
    if (s.appearance.roastphaseBar) paintPhaseBar(u, s, dpr);
    paintRecordingEvents(u, s, dpr);
    if (s.reference) paintReferenceEvents(u, s.reference, dpr);
    if (s.background && s.backgroundEvents) paintBackgroundEvents(u, s, s.background, dpr);
    if (s.reference) paintControlSteps(u, s.reference, s.colors, s.hideControlSeries ? s.mainOnly : null);
    paintControlEvents(u, s, dpr);
  } finally {
    ctx.restore();
  }
}

function paintPhaseBands(u: uPlot, s: PaintState): void {
  const ctx = u.ctx;
  const p = plot(u);
  for (const phase of [s.phases.drying, s.phases.maillard, s.phases.development]) {
    const y1 = Math.max(p.top, u.valToPos(phase.max, 'y', true));
    const y2 = Math.min(p.bottom, u.valToPos(phase.min, 'y', true));
    if (!(y2 > y1)) continue;
    ctx.fillStyle = withOpacity(phase.color, 0.2);
    ctx.fillRect(p.left, y1, p.width, y2 - y1);
  }
}

function paintPhaseBar(u: uPlot, s: PaintState, dpr: number): void {
  const bar = phaseBarSegments(s.events, s.lastTime, s.lastSmoothedBt);
  if (!bar) return;
  const ctx = u.ctx;
  const p = plot(u);
  const top = p.top + 4 * dpr;
  const h = 22 * dpr;
  const text = isDark() ? '#ffffff' : '#000000';
  const color = { drying: s.phases.drying.color, maillard: s.phases.maillard.color, development: s.phases.development.color };
  for (const seg of bar.segments) {
    const x1 = Math.max(p.left, u.valToPos(seg.start - s.t0, 'x', true));
    const x2 = Math.min(p.right, u.valToPos(seg.end - s.t0, 'x', true));
    const w = x2 - x1;
    if (!(w > 0)) continue;
    const c = color[seg.phase];
    ctx.fillStyle = `${c}25`;
    ctx.fillRect(x1, top, w, h);
    ctx.strokeStyle = `${c}60`;
    ctx.lineWidth = dpr;
    ctx.strokeRect(x1, top, w, h);
    if (s.appearance.roastphaseBarText && w > 50 * dpr) {
      const size = 11 * dpr;
      const mid = top + h / 2;
      const duration = seg.end - seg.start;
      ctx.fillStyle = text;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.font = `bold ${size}px ${FONT}`;
      ctx.fillText(`${formatClock(duration)}  ${((duration / bar.total) * 100).toFixed(1)}%`, x1 + w / 2, mid - size * 0.55);
      if (seg.startBt !== undefined && seg.endBt !== undefined) {
        ctx.font = `${size * 0.9}px ${FONT}`;
        ctx.fillText(`${Math.abs(seg.endBt - seg.startBt).toFixed(1)}°C`, x1 + w / 2, mid + size * 0.55);
      }
    }
  }
}

function paintRecordingEvents(u: uPlot, s: PaintState, dpr: number): void {
  const ctx = u.ctx;
  const p = plot(u);
  const dark = isDark();
  const text = dark ? '#ffffff' : '#000000';
  for (const event of s.events) {
    const xValue = event.time - s.t0;
    const x = u.valToPos(xValue, 'x', true);
    if (!inside(x, p)) continue;
    const style = eventStyle(event.type);
    const color = style?.color ?? '#22c55e';
    ctx.strokeStyle = `${color}50`;
    ctx.lineWidth = dpr;
    ctx.setLineDash([4 * dpr, 3 * dpr]);
    ctx.beginPath();
    ctx.moveTo(x, p.top);
    ctx.lineTo(x, p.bottom);
    ctx.stroke();
    ctx.setLineDash([]);
    let labelTop = p.bottom - 30 * dpr;
    const bt = event.bt !== undefined && event.bt > 0 ? event.bt : null;
    if (bt !== null) {
      const y = u.valToPos(bt, 'y', true);
      ctx.beginPath();
      ctx.arc(x, y, 3.5 * dpr, 0, Math.PI * 2);
      ctx.fillStyle = text;
      ctx.fill();
      ctx.lineWidth = 1.5 * dpr;
      ctx.strokeStyle = dark ? '#1a1a1a' : '#ffffff';
      ctx.stroke();
      labelTop = y + 8 * dpr;
    }
    const size = 12 * dpr;
    ctx.font = `bold ${size}px ${FONT}`;
    ctx.fillStyle = color;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'top';
    ctx.fillText(style?.label ?? event.type, x, labelTop);
    const time = formatClock(xValue, true);
    ctx.fillText(bt !== null ? `${tempText(bt, s.fahrenheit)}, ${time}` : time, x, labelTop + size * 1.3);
  }
}

function paintReferenceEvents(u: uPlot, curve: OverlayCurve, dpr: number): void {
  const ctx = u.ctx;
  const p = plot(u);
  for (const marker of referenceMarkers(curve)) {
    const x = u.valToPos(marker.time, 'x', true);
    if (!inside(x, p)) continue;
    const color = marker.color as string;
    const half = 5 * dpr;
    const cy = p.top + 9 * dpr;
    ctx.beginPath();
    ctx.moveTo(x, cy - half);
    ctx.lineTo(x + half, cy);
    ctx.lineTo(x, cy + half);
    ctx.lineTo(x - half, cy);
    ctx.closePath();
    ctx.fillStyle = `${color}30`;
    ctx.fill();
    ctx.strokeStyle = color;
    ctx.lineWidth = 1.5 * dpr;
    ctx.stroke();
    ctx.strokeStyle = `${color}60`;
    ctx.lineWidth = dpr;
    ctx.beginPath();
    ctx.moveTo(x, cy + half);
    ctx.lineTo(x, p.bottom);
    ctx.stroke();
    ctx.font = `${10 * dpr}px ${FONT}`;
    ctx.fillStyle = color;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'middle';
    ctx.fillText(marker.label, x + 4 * dpr, p.bottom - 18 * dpr);
  }
}

function paintBackgroundEvents(u: uPlot, s: PaintState, curve: OverlayCurve, dpr: number): void {
  const ctx = u.ctx;
  const p = plot(u);
  const dark = isDark();
  const a = s.backgroundOpacity;
  const fill = dark ? `rgba(255,255,255,${a})` : `rgba(0,0,0,${a})`;
  const ring = dark ? `rgba(26,26,26,${a})` : `rgba(255,255,255,${a})`;
  const width = s.appearance.lineWidth;
  for (const marker of backgroundMarkers(curve)) {
    if (marker.temp === null) continue;
    const x = u.valToPos(marker.time, 'x', true);
    if (!inside(x, p)) continue;
    const y = u.valToPos(marker.temp, 'y', true);
    ctx.beginPath();
    ctx.arc(x, y, (width + 1) * dpr, 0, Math.PI * 2);
    ctx.fillStyle = fill;
    ctx.fill();
    ctx.lineWidth = width * dpr;
    ctx.strokeStyle = ring;
    ctx.stroke();
    const size = 11 * dpr;
    const top = y + 8 * dpr;
    ctx.font = `bold ${size}px ${FONT}`;
    ctx.fillStyle = fill;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'top';
    ctx.fillText(marker.label, x, top);
    const time = formatClock(marker.time, true);
    ctx.fillText(marker.temp > 0 ? `${Math.round(marker.temp)}°, ${time}` : time, x, top + size * 1.3);
  }
}

const STEP_COLOR: Record<string, keyof ChartColors> = { power: 'power', fan: 'airSetpoint', drum: 'speed', damper: 'pressure' };

/** The reference curve's control steps; with `mainOnly` given, kinds moved to the control chart are skipped. */
export function paintControlSteps(u: uPlot, curve: OverlayCurve, colors: ChartColors, mainOnly: MainControl[] | null): void {
  const ctx = u.ctx;
  const p = plot(u);
  for (const group of referenceControlSteps(curve)) {
    const channel = KIND_CHANNEL[group.kind];
    if (mainOnly && channel && !mainOnly.includes(channel)) continue;
    const key = STEP_COLOR[group.kind];
    const color = key ? `${colors[key]}cc` : '#888c';
    const scale = u.scales.y ? 'y' : Object.keys(u.scales).find((k) => k !== 'x') ?? 'y';
    const px = (t: number) => u.valToPos(t, 'x', true);
    const py = (v: number) => u.valToPos(v, scale, true);
    ctx.save();
    ctx.beginPath();
    ctx.rect(p.left, p.top, p.width, p.height);
    ctx.clip();
    ctx.strokeStyle = color;
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    const first = group.points[0];
    ctx.moveTo(px(first.time), py(first.value));
    for (let i = 1; i < group.points.length; i++) {
      ctx.lineTo(px(group.points[i].time), py(group.points[i - 1].value));
      ctx.lineTo(px(group.points[i].time), py(group.points[i].value));
    }
    const last = group.points[group.points.length - 1];
    ctx.lineTo(Math.min(p.right, px(group.endTime)), py(last.value));
    ctx.stroke();
    ctx.restore();
    ctx.font = `bold 8px ${FONT}`;
    ctx.fillStyle = color;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'bottom';
    ctx.fillText(group.name, px(first.time) + 3, py(first.value) - 3);
  }
}

const CONTROL_EVENT_COLOR: Record<number, keyof ChartColors> = { 0: 'pressure', 1: 'speed', 2: 'airSetpoint', 3: 'power' };
const CONTROL_EVENT_CHANNEL: Record<number, MainControl> = { 0: 'pressure', 1: 'speed', 3: 'power' };

function paintControlEvents(u: uPlot, s: PaintState, dpr: number): void {
  const ctx = u.ctx;
  const p = plot(u);
  for (const event of s.controlEvents) {
    if (event.type < 0) continue;
    const channel = CONTROL_EVENT_CHANNEL[event.type];
    if (s.hideControlSeries && channel && !s.mainOnly.includes(channel)) continue;
    const x = u.valToPos(event.timestamp - s.t0, 'x', true);
    if (!inside(x, p)) continue;
    const key = CONTROL_EVENT_COLOR[event.type];
    ctx.fillStyle = key ? s.colors[key] : '#888';
    ctx.beginPath();
    ctx.arc(x, u.valToPos(event.value, 'y', true), 3.5 * dpr, 0, Math.PI * 2);
    ctx.fill();
  }
}
