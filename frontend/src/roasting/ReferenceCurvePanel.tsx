// The reference curve's small panel at the chart's top left: name,
// visibility, removal, and on request its temperatures, phases and facts.

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useReferenceCurveStore } from '../stores/referenceCurveStore';
import { formatClock } from '../model/timeText';

const PHASE_COLORS = ['rgba(59,130,246,0.6)', 'rgba(249,115,22,0.6)', 'rgba(234,179,8,0.6)'];

export function weightLabel(grams: number): string {
  return grams >= 1000 ? `${(grams / 1000).toFixed(1)}kg` : `${grams}g`;
}

export function ReferenceCurvePanel() {
  const { t } = useTranslation();
  const { curve, visible, toggle, remove } = useReferenceCurveStore(
    useShallow((s) => ({ curve: s.referenceCurve, visible: s.isVisible, toggle: s.toggleVisibility, remove: s.removeCurve })),
  );
  const [open, setOpen] = useState(false);
  if (!curve) return null;
  const temps: Array<[string, number | null]> = [
    ['reference:panel.chargeBt', curve.chargeBt],
    ['reference:panel.tp', curve.tpBt],
    ['reference:panel.fc', curve.fcBt],
    ['reference:panel.drop', curve.dropBt],
  ];
  const p = curve.phases;
  const phases = p
    ? [
        { key: 'reference:panel.drying', short: 'D', time: p.dryingTime, pct: p.dryingPct, rise: p.dryingTempRise },
        { key: 'reference:panel.maillard', short: 'M', time: p.maillardTime, pct: p.maillardPct, rise: p.maillardTempRise },
        { key: 'reference:panel.dev', short: 'Dev', time: p.developmentTime, pct: p.developmentPct, rise: p.developmentTempRise },
      ]
    : [];
  const facts = [
    curve.metadata.totalRoastTime !== null ? `${t('reference:panel.total')}${formatClock(curve.metadata.totalRoastTime)}` : null,
    curve.metadata.weight !== null ? weightLabel(curve.metadata.weight) : null,
    curve.metadata.roasterName,
  ].filter((f): f is string => !!f);

  return (
    <div className="absolute top-2 left-14 z-10 max-w-64 rounded-md border border-border bg-surface/85 p-1.5 text-xs text-text-primary backdrop-blur-sm" data-testid="reference-panel">
      <div className="flex items-center gap-1.5">
        <span className="h-2.5 w-2.5 shrink-0 rounded-sm" style={{ backgroundColor: '#60a5fa', opacity: visible ? 0.8 : 0.3 }} />
        <button type="button" className="flex min-w-0 items-center gap-1" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
          <span className="max-w-[140px] truncate">{curve.name}</span>
          <span aria-hidden="true">{open ? '▴' : '▾'}</span>
        </button>
        <button type="button" title={t('reference:toggle')} aria-label={t('reference:toggle')} className="px-1 text-text-secondary" onClick={toggle}>
          <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
            <path d="M1 7s2.5-4 6-4 6 4 6 4-2.5 4-6 4-6-4-6-4z" stroke="currentColor" fill="none" />
            <circle cx="7" cy="7" r="1.6" fill="currentColor" />
            {!visible && <path d="M2 12L12 2" stroke="currentColor" />}
          </svg>
        </button>
        <button type="button" title={t('reference:remove')} aria-label={t('reference:remove')} className="px-1 text-text-secondary" onClick={remove}>
          <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
            <path d="M2 2l8 8M10 2l-8 8" stroke="currentColor" />
          </svg>
        </button>
      </div>
      {open && (
        <div className="mt-1 flex flex-col gap-1">
          <div className="flex flex-wrap gap-x-2">
            {temps
              .filter(([, v]) => v !== null)
              .map(([key, v]) => (
                <span key={key}>{`${t(key)}${(v as number).toFixed(1)}°`}</span>
              ))}
          </div>
          {p && (
            <>
              <div className="flex h-1.5 overflow-hidden rounded">
                {phases.map((ph, i) => (
                  <div
                    key={ph.key}
                    title={`${t(ph.key)}${formatClock(ph.time)} ${ph.pct.toFixed(1)}%`}
                    style={{ width: `${ph.pct}%`, backgroundColor: PHASE_COLORS[i] }}
                  />
                ))}
              </div>
              <div className="flex flex-wrap gap-x-2">
                {phases.map((ph) => (
                  <span key={ph.key}>{`${ph.short} ${formatClock(ph.time)} ${ph.pct.toFixed(0)}% +${ph.rise.toFixed(1)}°`}</span>
                ))}
              </div>
            </>
          )}
          <div className="flex flex-wrap gap-x-2 text-text-secondary">
            {facts.map((f) => (
              <span key={f}>{f}</span>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
