import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { buttonClass, Modal } from '../controls/Modal';
import { displayToGrams, formatTemperature, gramsToDisplay, type WeightUnit } from '../model/units';
import { parseClockText, formatClock } from '../model/timeText';
import type { RecordedPoint, RoastEvent } from '../model/roastRecords';
import { useChartSettingsStore } from '../stores/chartSettingsStore';
import { previewTicks } from './previewTicks';
import { computeSessionMetrics } from './sessionMetrics';

// Vertical room one 9-pixel axis label needs.
const LABEL_GAP = 11;

export interface SaveDialogValues {
  name: string;
  chargeWeight?: number;
  dropWeight?: number;
  notes?: string;
}

interface SaveSessionDialogProps {
  defaultName: string;
  points: readonly RecordedPoint[];
  events: readonly RoastEvent[];
  sessionChargeWeight?: number;
  sessionChargeTemp?: number;
  profileStartKg?: number;
  profileEndKg?: number;
  roasterModel?: string;
  operator?: string;
  elapsedTime: number;
  weightUnit: WeightUnit;
  temperatureUnit: 'celsius' | 'fahrenheit';
  saving: boolean;
  /** Why the last save failed, as the operator reads it. */
  error: string | null;
  onSave: (values: SaveDialogValues) => void;
  onDiscard: () => void;
}

const PHASE_COLORS: Record<string, string> = { drying: '#f59e0b', maillard: '#f97316', development: '#ef4444' };
const weightText = (grams: number | undefined, unit: WeightUnit) =>
  grams !== undefined && grams > 0 ? String(Number(gramsToDisplay(grams, unit).toFixed(3))) : '';

function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="rounded-md border border-border p-2">
      <h3 className="mb-1 text-xs font-semibold uppercase text-text-secondary">{title}</h3>
      {children}
    </section>
  );
}

function Line({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex justify-between gap-2 text-xs">
      <span className="text-text-secondary">{label}</span>
      <span className="text-text-primary">{value}</span>
    </div>
  );
}

/** The preview: BT fully, ET and RoR faint, over the chart's own axes. */
function PreviewChart({ points }: { points: readonly RecordedPoint[] }) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement>(null);
  const settings = useChartSettingsStore();
  useEffect(() => {
    const ctx = canvas.current?.getContext('2d');
    if (!ctx || points.length < 2) return;
    const width = 500;
    const height = 160;
    const pad = { left: 30, right: 26, top: 6, bottom: 16 };
    ctx.clearRect(0, 0, width, height);
    const step = parseClockText(settings.timeAxis.step) || 60;
    const t0 = Math.min(parseClockText(settings.timeAxis.min), points[0].timestamp);
    const t1 = Math.max(parseClockText(settings.timeAxis.max), points[points.length - 1].timestamp);
    const m = settings.measurementAxis;
    const r = settings.rorAxis;
    const x = (t: number) => pad.left + ((t - t0) / Math.max(1, t1 - t0)) * (width - pad.left - pad.right);
    const y = (v: number, lo: number, hi: number) => height - pad.bottom - ((v - lo) / Math.max(1, hi - lo)) * (height - pad.top - pad.bottom);
    ctx.font = '9px sans-serif';
    ctx.strokeStyle = '#374151';
    ctx.fillStyle = '#9ca3af';
    ctx.setLineDash([3, 3]);
    // On a small drawing a label that would touch the one before it is left
    // out (its grid line stays): crowded labels are unreadable.
    let lastLabelY = Infinity;
    for (const v of previewTicks(m.min, m.max, m.step)) {
      const at = y(v, m.min, m.max);
      ctx.beginPath();
      ctx.moveTo(pad.left, at);
      ctx.lineTo(width - pad.right, at);
      ctx.stroke();
      if (lastLabelY - at < LABEL_GAP) continue;
      ctx.fillText(String(v), 2, at + 3);
      lastLabelY = at;
    }
    ctx.setLineDash([]);
    lastLabelY = Infinity;
    for (const v of previewTicks(r.min, r.max, r.step)) {
      const at = y(v, r.min, r.max);
      if (lastLabelY - at < LABEL_GAP) continue;
      ctx.fillText(String(v), width - pad.right + 4, at + 3);
      lastLabelY = at;
    }
    let lastLabelEnd = -Infinity;
    for (const tick of previewTicks(Math.ceil(t0 / step) * step, t1, step)) {
      const text = formatClock(tick);
      const left = x(tick) - ctx.measureText(text).width / 2;
      if (left < lastLabelEnd + 4) continue;
      ctx.fillText(text, left, height - 4);
      lastLabelEnd = left + ctx.measureText(text).width;
    }
    const line = (values: (number | null)[], color: string, alpha: number, lo: number, hi: number) => {
      ctx.globalAlpha = alpha;
      ctx.strokeStyle = color;
      ctx.lineWidth = 1.5;
      ctx.beginPath();
      let started = false;
      values.forEach((v, i) => {
        if (v === null || !Number.isFinite(v)) {
          started = false;
          return;
        }
        const px = x(points[i].timestamp);
        const py = y(Math.min(hi, Math.max(lo, v)), lo, hi);
        if (started) ctx.lineTo(px, py);
        else ctx.moveTo(px, py);
        started = true;
      });
      ctx.stroke();
      ctx.globalAlpha = 1;
    };
    const ror = points.map((_, i) => {
      const window = points.slice(Math.max(0, i - 14), i + 1).map((p) => p.ror).filter((v): v is number => typeof v === 'number' && Number.isFinite(v));
      return window.length > 0 ? window.reduce((a, b) => a + b, 0) / window.length : 0;
    });
    line(points.map((p) => p.et), settings.colors.air, 0.5, m.min, m.max);
    line(ror, settings.colors.ror, 0.5, r.min, r.max);
    line(points.map((p) => p.bt), settings.colors.beans, 1, m.min, m.max);
  }, [points, settings]);

  if (points.length < 2) return <p className="py-6 text-center text-xs text-text-secondary">{t('batch:previewNoData')}</p>;
  return (
    <div>
      <div className="mb-1 flex gap-3 text-xs">
        <span style={{ color: settings.colors.beans }}>{'BT'}</span>
        <span style={{ color: settings.colors.air }}>{'ET'}</span>
        <span style={{ color: settings.colors.ror }}>{'RoR'}</span>
      </div>
      <canvas ref={canvas} width={500} height={160} className="h-auto w-full max-w-[500px]" />
    </div>
  );
}

export function SaveSessionDialog(props: SaveSessionDialogProps) {
  const { t, i18n } = useTranslation();
  const { weightUnit: unit, temperatureUnit } = props;
  const [name, setName] = useState(props.defaultName);
  const [start, setStart] = useState(() =>
    weightText(props.sessionChargeWeight || (props.profileStartKg ? props.profileStartKg * 1000 : undefined), unit),
  );
  const [end, setEnd] = useState(() => weightText(props.profileEndKg ? props.profileEndKg * 1000 : undefined, unit));
  const [notes, setNotes] = useState('');

  const grams = (text: string) => {
    const value = Number(text);
    return text.trim() !== '' && Number.isFinite(value) && value >= 0 ? displayToGrams(value, unit) : undefined;
  };
  const metrics = computeSessionMetrics(props.events, grams(start), grams(end));
  const event = (type: string) => props.events.find((e) => e.type === type);
  const fc = event('fc_start');
  const clock = (s: number | undefined) => (s === undefined ? '-' : formatClock(s, true));
  const roastingTime = metrics.roastingTime ?? (event('charge') && event('drop') ? undefined : props.elapsedTime);
  const loss = metrics.weightLossAmount;

  return (
    <Modal
      title={t('batch:saveSession')}
      className="max-w-2xl"
      actions={
        <>
          <button type="button" className={buttonClass()} disabled={props.saving} onClick={props.onDiscard}>
            {t('batch:discard')}
          </button>
          <button
            type="button"
            className={buttonClass('primary')}
            disabled={props.saving}
            onClick={() => props.onSave({ name, chargeWeight: grams(start), dropWeight: grams(end), notes: notes.trim() === '' ? undefined : notes })}
          >
            {props.saving ? t('common:saving') : t('batch:save')}
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        {props.error && (
          <p role="alert" className="rounded border border-status-error px-2 py-1 text-sm text-status-error">
            {props.error}
          </p>
        )}
        <label className="flex flex-col gap-1 text-sm">
          {t('batch:name')}
          <input className="rounded border border-border bg-input-bg px-2 py-1 text-text-primary" value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <div className="grid grid-cols-2 gap-2">
          <label className="flex flex-col gap-1 text-sm">
            {`${t('batch:startWeight')} (${unit})`}
            <input type="number" min={0} step={0.001} className="rounded border border-border bg-input-bg px-2 py-1 text-text-primary" value={start} onChange={(e) => setStart(e.target.value)} />
          </label>
          <label className="flex flex-col gap-1 text-sm">
            {`${t('batch:endWeight')} (${unit})`}
            <input
              type="number"
              min={0}
              step={0.001}
              placeholder={weightText(props.sessionChargeWeight, unit)}
              className="rounded border border-border bg-input-bg px-2 py-1 text-text-primary"
              value={end}
              onChange={(e) => setEnd(e.target.value)}
            />
          </label>
        </div>
        <PreviewChart points={props.points} />
        <Card title={t('batch:sessionInfo')}>
          <Line label={t('batch:roastingTime')} value={clock(roastingTime)} />
          <Line label={t('batch:roaster')} value={props.roasterModel || '-'} />
          <Line label={t('batch:operator')} value={props.operator || '-'} />
          <Line label={t('batch:date')} value={new Date().toLocaleString(i18n.language)} />
        </Card>
        <div className="grid grid-cols-2 gap-2">
          <Card title={t('batch:roasting')}>
            <Line label={t('batch:chargeTemp')} value={formatTemperature(event('charge')?.bt ?? props.sessionChargeTemp, temperatureUnit)} />
            <Line label={t('batch:dropTemp')} value={formatTemperature(event('drop')?.bt, temperatureUnit)} />
            <Line label={t('batch:devTime')} value={clock(metrics.developmentTime)} />
            <Line label={t('batch:devRatio')} value={metrics.developmentRatio === undefined ? '-' : `${metrics.developmentRatio.toFixed(1)}%`} />
            <Line label={t('batch:firstCrack')} value={fc ? `${clock(fc.time)} / ${formatTemperature(fc.bt, temperatureUnit)}` : '-'} />
            <Line label={t('batch:secondCrack')} value={clock(event('sc_start')?.time)} />
          </Card>
          <Card title={t('batch:weight')}>
            <Line label={t('batch:startWeight')} value={start ? `${start} ${unit}` : '-'} />
            <Line label={t('batch:endWeight')} value={end ? `${end} ${unit}` : '-'} />
            <Line label={t('batch:weightLoss')} value={loss === undefined ? '-' : `${gramsToDisplay(loss, unit).toFixed(2)} ${unit}`} />
            <Line label={t('batch:weightLossRate')} value={metrics.weightLoss === undefined ? '-' : `${metrics.weightLoss.toFixed(1)} %`} />
          </Card>
        </div>
        {metrics.phases.length > 0 && (
          <Card title={t('batch:phases')}>
            <div className="mb-1 flex h-4 overflow-hidden rounded">
              {metrics.phases.map((p) => (
                <div key={p.phase} className="text-center text-[10px] text-white" style={{ width: `${p.percentage}%`, background: PHASE_COLORS[p.phase] }}>
                  {p.percentage >= 15 ? `${p.percentage.toFixed(0)}%` : ''}
                </div>
              ))}
            </div>
            {metrics.phases.map((p) => (
              <Line key={p.phase} label={t(`batch:${p.phase}`)} value={`${clock(p.startTime)} → ${clock(p.endTime)}  ${clock(p.duration)} (${p.percentage.toFixed(1)}%)`} />
            ))}
          </Card>
        )}
        <label className="flex flex-col gap-1 text-sm">
          {t('batch:notes')}
          <textarea
            rows={3}
            placeholder={t('batch:notesPlaceholder')}
            className="rounded border border-border bg-input-bg px-2 py-1 text-text-primary"
            value={notes}
            onChange={(e) => setNotes(e.target.value)}
          />
        </label>
      </div>
    </Modal>
  );
}
