// The gauge column's cards: roast clock (which also ticks the start
// countdown), development time, phase split, temperatures and values, replay
// information.

import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { cn } from '../controls/cn';
import { EditableControlValue } from './EditableControlValue';
import { useEventStore } from '../stores/eventStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { useRoastingStore } from '../stores/roastingStore';
import { useFrameSelection } from '../stores/useFrameSelection';
import type { ChartColors } from '../model/chartConfig';
import { parseRorPeriod } from '../model/curveMath';
import { celsiusToFahrenheit, development, phaseShares, sensorColorKey, sensorValue } from './gaugeLogic';
import type { GaugeSensor } from './gaugeSensors';
import { softwareRor } from './softwareRor';
import { formatClock } from '../model/timeText';
import type { RecordedPoint } from '../model/roastRecords';

const MONO = { fontFamily: "'SF Mono', 'Cascadia Code', 'Consolas', monospace", fontVariantNumeric: 'tabular-nums' } as const;
const CLOCK_MS = 200;
const RESYNC_S = 2;

export function Card({ children, className, testId }: { children: React.ReactNode; className?: string; testId?: string }) {
  return (
    <div data-testid={testId} className={cn('rounded-lg border border-border bg-surface p-2', className)}>
      {children}
    </div>
  );
}

export interface GaugeProps {
  label: string;
  value: number | null;
  unit?: string;
  color?: string;
  decimals?: number;
  small?: boolean;
}

export function Gauge({ label, value, unit, color, decimals = 1, small }: GaugeProps) {
  return (
    <div className="min-w-0 flex-1">
      <div className="truncate text-xs" style={{ color }}>
        {label}
        {unit ? ` (${unit})` : ''}
      </div>
      <div className={cn('truncate text-text-primary', small ? 'text-lg' : 'text-2xl')} style={MONO}>
        {value === null ? '-' : value.toFixed(decimals)}
      </div>
    </div>
  );
}

/** A roast clock that advances between points while recording, resynchronised when the store drifts 2 s away. */
function useLocalClock(elapsedTime: number, isRoasting: boolean, render: (seconds: number) => void) {
  const base = useRef({ value: elapsedTime, at: Date.now() });
  const wasRoasting = useRef(isRoasting);
  const renderRef = useRef(render);
  useEffect(() => {
    renderRef.current = render;
  });
  useEffect(() => {
    const started = isRoasting && !wasRoasting.current;
    wasRoasting.current = isRoasting;
    if (!isRoasting) {
      base.current = { value: elapsedTime, at: Date.now() };
      renderRef.current(elapsedTime);
      return;
    }
    // A recording's clock starts from its own 0, not from when the idle value was last taken.
    const local = base.current.value + Math.floor((Date.now() - base.current.at) / 1000);
    if (started || (elapsedTime > 0 && Math.abs(local - elapsedTime) >= RESYNC_S)) base.current = { value: elapsedTime, at: Date.now() };
  }, [elapsedTime, isRoasting]);
  useEffect(() => {
    if (!isRoasting) return;
    const tick = () => renderRef.current(base.current.value + Math.floor((Date.now() - base.current.at) / 1000));
    tick();
    const timer = setInterval(tick, CLOCK_MS);
    return () => clearInterval(timer);
  }, [isRoasting]);
}

function setText(el: HTMLElement | null, text: string) {
  if (el && el.textContent !== text) el.textContent = text;
}

export function TimerGauge({ onCountdownComplete }: { onCountdownComplete: () => void }) {
  const { isCountingDown, countdownSeconds, isRoasting } = useRoastingStore(
    useShallow((s) => ({ isCountingDown: s.isCountingDown, countdownSeconds: s.countdownSeconds, isRoasting: s.isRoasting })),
  );
  const elapsedTime = useFrameSelection(useRoastingStore, (s) => s.elapsedTime);
  const textRef = useRef<HTMLDivElement>(null);
  const completeRef = useRef(onCountdownComplete);
  useEffect(() => {
    completeRef.current = onCountdownComplete;
  });

  useEffect(() => {
    if (!isCountingDown) return;
    const timer = setInterval(() => {
      if (useRoastingStore.getState().tickCountdown() <= 0) {
        clearInterval(timer);
        completeRef.current();
      }
    }, 1000);
    return () => clearInterval(timer);
  }, [isCountingDown]);

  useLocalClock(elapsedTime, isRoasting, (seconds) => {
    if (!useRoastingStore.getState().isCountingDown) setText(textRef.current, formatClock(seconds, true));
  });

  return (
    <Card>
      <div
        ref={textRef}
        data-testid="roast-timer"
        className={cn('text-center text-4xl', isCountingDown ? 'text-[#3b82f6]' : 'text-text-primary')}
        style={MONO}
      >
        {formatClock(isCountingDown ? countdownSeconds : elapsedTime, true)}
      </div>
    </Card>
  );
}

export function DevelopmentGauge() {
  const { t } = useTranslation();
  const events = useEventStore((s) => s.events);
  const { isRoasting, firstCrackTime } = useRoastingStore(useShallow((s) => ({ isRoasting: s.isRoasting, firstCrackTime: s.firstCrackTime })));
  const elapsedTime = useFrameSelection(useRoastingStore, (s) => s.elapsedTime);
  const devRef = useRef<HTMLDivElement>(null);
  const dtrRef = useRef<HTMLDivElement>(null);
  const show = (clock: number) => {
    const d = development(events, firstCrackTime, clock);
    setText(devRef.current, formatClock(d.seconds, true));
    setText(dtrRef.current, d.ratio === null ? '-%' : `${d.ratio.toFixed(1)}%`);
  };
  useLocalClock(elapsedTime, isRoasting, show);
  const initial = development(events, firstCrackTime, elapsedTime);
  return (
    <Card className="flex items-end gap-3">
      <div className="w-16 shrink-0">
        <div className="text-xs text-text-secondary">{t('roasting:gaugePanel.dtr')}</div>
        <div ref={dtrRef} className="text-lg text-text-primary" style={MONO}>
          {initial.ratio === null ? '-%' : `${initial.ratio.toFixed(1)}%`}
        </div>
      </div>
      <div className="min-w-0 flex-1">
        <div className="text-xs text-text-secondary">{t('roasting:gaugePanel.develop')}</div>
        <div ref={devRef} className="text-2xl text-text-primary" style={MONO}>
          {formatClock(initial.seconds, true)}
        </div>
      </div>
    </Card>
  );
}

const PHASE_LABEL_KEYS = { Drying: 'roasting:gaugePanel.drying', Maillard: 'roasting:gaugePanel.maillard', Dev: 'roasting:gaugePanel.dev', 'Dry+Mail': 'roasting:gaugePanel.dryMail' } as const;

export function PhaseGauge() {
  const { t } = useTranslation();
  const events = useEventStore((s) => s.events);
  const elapsedTime = useFrameSelection(useRoastingStore, (s) => s.elapsedTime);
  const colors = useGeneralSettingsStore(
    useShallow((s) => ({ drying: s.dryingPhase.color, maillard: s.maillardPhase.color, development: s.developmentPhase.color })),
  );
  const split = phaseShares(events, elapsedTime);
  if (!split) {
    const hasCharge = events.some((e) => e.type === 'charge');
    return (
      <Card>
        <div className="mb-1 rounded border border-dashed border-border py-1 text-center text-xs text-text-muted">
          {hasCharge ? t('roasting:gaugePanel.roasting') : t('roasting:gaugePanel.waitingForCharge')}
        </div>
        {(['Drying', 'Maillard', 'Dev'] as const).map((label, i) => (
          <div key={label} className="flex items-center gap-2 text-xs">
            <span className="h-2 w-2 rounded-full" style={{ backgroundColor: [colors.drying, colors.maillard, colors.development][i] }} />
            <span className="flex-1 text-text-secondary">{t(PHASE_LABEL_KEYS[label])}</span>
            <span className="text-text-muted">-</span>
          </div>
        ))}
      </Card>
    );
  }
  return (
    <Card>
      <div className="mb-1 flex h-4 overflow-hidden rounded">
        {split.shares
          .filter((s) => s.percent > 0)
          .map((s) => (
            <div
              key={s.label}
              className="truncate text-center text-[10px] leading-4 text-white"
              style={{ width: `${s.percent}%`, backgroundColor: `${colors[s.phase]}aa` }}
            >
              {s.percent > 15 ? t(PHASE_LABEL_KEYS[s.label]) : ''}
            </div>
          ))}
      </div>
      {split.shares.map((s) => (
        <div key={s.label} className="flex items-center gap-2 text-xs">
          <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: colors[s.phase] }} />
          <span className="min-w-0 flex-1 truncate text-text-secondary">{t(PHASE_LABEL_KEYS[s.label])}</span>
          <span className="text-text-primary" style={MONO}>
            {formatClock(Math.max(0, s.seconds))} ({s.percent.toFixed(1)}%)
          </span>
        </div>
      ))}
    </Card>
  );
}

export interface SensorCardProps {
  sensorKey: string;
  sensor: GaugeSensor;
  point: RecordedPoint | null;
  colors: ChartColors;
}

export function TemperatureCard({ sensorKey, sensor, point, colors }: SensorCardProps) {
  const bean = sensorKey === 'bean' || sensorKey === 'bt';
  const settings = useGeneralSettingsStore(
    useShallow((s) => ({
      software: bean ? s.softwareBeanRor : s.airRorEnabled,
      period: parseRorPeriod(s.rorPeriod),
      window: s.baseSmoothWindow,
      fahrenheit: s.temperatureUnit === 'fahrenheit',
    })),
  );
  const points = useRoastingStore.getState().dataPoints;
  let ror: number | null = null;
  if (point) {
    if (settings.software && points.length >= 2) ror = softwareRor(points, settings.period, bean ? 'bt' : 'et', settings.window);
    if (ror === null) {
      const backend = bean ? point.ror : point.airRor;
      ror = typeof backend === 'number' && Number.isFinite(backend) ? backend : null;
    }
  }
  const value = sensorValue(point, sensorKey);
  const color = colors[sensorColorKey(bean ? 'bean' : 'air', sensor.unit)];
  return (
    <Card className="flex gap-2" testId={`gauge-${bean ? 'bean' : 'air'}`}>
      <Gauge label={`Δ${sensor.name} (${settings.period}s)`} value={ror} color={color} small />
      <Gauge
        label={sensor.name}
        unit={settings.fahrenheit ? '°F' : '°C'}
        value={value === null ? null : settings.fahrenheit ? celsiusToFahrenheit(value) : value}
        decimals={sensor.decimalPlaces}
        color={color}
      />
    </Card>
  );
}

/** A burner, drum or damper value: typed over to write it when a slider command matches the sensor. */
export function ValueCard({ sensorKey, sensor, point, colors, small }: SensorCardProps & { small?: boolean }) {
  const color = colors[sensorColorKey(sensorKey, sensor.unit)];
  const label = sensor.unit ? `${sensor.name} (${sensor.unit})` : sensor.name;
  return (
    <Card testId={`gauge-${sensorKey}`}>
      <div className="truncate text-xs" style={{ color }}>
        {label}
      </div>
      <EditableControlValue
        sensorKey={sensorKey}
        label={label}
        value={sensorValue(point, sensorKey)}
        decimalPlaces={sensor.decimalPlaces}
        offset={sensor.offset}
        className={cn('truncate text-text-primary', small ? 'text-lg' : 'text-2xl')}
        style={MONO}
      />
    </Card>
  );
}

export function ReplayInfoCard() {
  const { t } = useTranslation();
  const events = useEventStore((s) => s.events);
  const fahrenheit = useGeneralSettingsStore((s) => s.temperatureUnit === 'fahrenheit');
  const info = useRoastingStore(useShallow((s) => ({ file: s.replayFileName, total: s.replayTotalTime, points: s.replayPointCount })));
  const elapsed = useFrameSelection(useRoastingStore, (s) => s.elapsedTime);
  const rows: Array<[string, string]> = [
    [t('roasting:gaugePanel.file'), info.file ?? '-'],
    [t('roasting:gaugePanel.duration'), formatClock(info.total)],
    [t('roasting:gaugePanel.points'), String(info.points)],
    [t('roasting:gaugePanel.elapsed'), formatClock(elapsed)],
    ...events.map((e): [string, string] => [
      e.type.replace('_', ' ').toUpperCase(),
      `${formatClock(e.time)} / ${e.bt === undefined ? '—' : `${(fahrenheit ? celsiusToFahrenheit(e.bt) : e.bt).toFixed(1)}${fahrenheit ? '°F' : '°C'}`}`,
    ]),
  ];
  return (
    <Card>
      <div className="mb-1 text-xs font-semibold text-text-secondary">{t('roasting:gaugePanel.replayInfo')}</div>
      {rows.map(([k, v]) => (
        <div key={k} className="flex justify-between gap-2 text-xs">
          <span className="shrink-0 whitespace-nowrap text-text-secondary">{k}</span>
          {/* A replay's file name is long; it wraps rather than losing its end. */}
          <span className="min-w-0 break-all text-right text-text-primary">{v}</span>
        </div>
      ))}
    </Card>
  );
}
