import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { buttonClass } from '../controls/Modal';
import { cn } from '../controls/cn';
import { displayToGrams, formatTemperature, fromDisplayTemp, gramsToDisplay, temperatureSymbol, toDisplayTemp } from '../model/units';
import { dbExecute } from '../bindings/database';
import { failureText } from '../bindings/failure';
import { eventStyle } from '../model/eventStyle';
import { formatClock } from '../model/timeText';
import { useBackgroundCurveStore } from '../stores/backgroundCurveStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { useSessionStore } from '../stores/sessionStore';
import { BatchChart } from './BatchChart';
import { overlayCurveFromSession } from './batchOverlay';
import { displayName, formatListDate } from './batchList';
import { buildControlRows } from './controlTable';
import { loadActiveProducts, type Product } from './products';
import { replayStoredBatch } from './replayStoredBatch';
import type { RoastSession } from '../model/roastSession';

export const SESSION_EDIT_SQL = [
  'UPDATE roast_sessions',
  'SET name = ?1, charge_weight = ?2, drop_weight = ?3, ambient_temp = ?4,',
  'notes = ?5, weight_loss_amount = ?6, weight_loss = ?7,',
  'product_id = ?8, product_name = ?9,',
  'updated_at = ?10',
  'WHERE id = ?11',
].join('\n');

const PHASE_COLORS: Record<string, string> = { drying: '#f59e0b', maillard: '#f97316', development: '#ef4444' };

const clock = (seconds: number | undefined) => (seconds === undefined ? '-' : formatClock(seconds, true));

function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="rounded-lg border border-border bg-surface p-3">
      <h2 className="mb-2 text-sm font-semibold text-text-primary">{title}</h2>
      {children}
    </section>
  );
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-2 py-0.5 text-sm">
      <span className="text-text-secondary">{label}</span>
      <span className="text-right text-text-primary">{children}</span>
    </div>
  );
}

const inputClass = 'w-28 rounded border border-border bg-input-bg px-2 py-0.5 text-right text-sm text-text-primary';
const numberText = (v: number | undefined, digits: number) => (v === undefined ? '' : String(Number(v.toFixed(digits))));

interface BatchDetailProps {
  session: RoastSession;
  onBack: () => void;
  loadDetail: (id: string) => Promise<boolean>;
}

export function BatchDetail({ session, onBack, loadDetail }: BatchDetailProps) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  const { temperatureUnit, weightUnit } = useGeneralSettingsStore();
  const { sessionDataPoints: points, sessionEvents: events, sessionPhases: phases, sessionControlEvents: controls, error } = useSessionStore();
  const updateSession = useSessionStore((s) => s.updateSession);
  const background = useBackgroundCurveStore();
  const [loaded, setLoaded] = useState(false);
  // The product is read with the detail: until then it is unknown, and a save would erase it.
  const [productKnown, setProductKnown] = useState(false);
  const [products, setProducts] = useState<Product[]>([]);
  const [saving, setSaving] = useState(false);
  const [savedShown, setSavedShown] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);

  const initial = {
    name: session.name ?? '',
    ambient: session.ambientTemp === undefined ? '' : toDisplayTemp(session.ambientTemp, temperatureUnit).toFixed(1),
    start: session.chargeWeight ? numberText(gramsToDisplay(session.chargeWeight, weightUnit), 3) : '',
    end: session.dropWeight ? numberText(gramsToDisplay(session.dropWeight, weightUnit), 3) : '',
    notes: session.notes ?? '',
    productId: session.productId ?? '',
  };
  const [fields, setFields] = useState(initial);
  const dirty = (Object.keys(initial) as (keyof typeof initial)[]).some((k) => fields[k] !== initial[k]);

  useEffect(() => {
    setLoaded(false);
    setProductKnown(false);
    setFields(initial);
    void loadDetail(session.id).then((ready) => {
      setLoaded(true);
      const stored = useSessionStore.getState().selectedSession;
      if (!ready || stored?.id !== session.id) return;
      setFields((f) => ({ ...f, productId: stored.productId ?? '' }));
      setProductKnown(true);
    });
    // The form restarts only when another session is shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [session.id, loadDetail]);

  useEffect(() => {
    void loadActiveProducts().then(setProducts);
  }, []);

  useEffect(() => {
    if (!savedShown) return;
    const timer = setTimeout(() => setSavedShown(false), 2000);
    return () => clearTimeout(timer);
  }, [savedShown]);

  const startValue = Number(fields.start);
  const endValue = Number(fields.end);
  const liveLoss = startValue > 0 && endValue > 0 ? startValue - endValue : undefined;

  const save = async () => {
    if (saving) return;
    setSaving(true);
    try {
      const w = startValue > 0 ? displayToGrams(startValue, weightUnit) : 0;
      const d = fields.end !== '' && Number.isFinite(endValue) && endValue > 0 ? displayToGrams(endValue, weightUnit) : null;
      const ambient = fields.ambient.trim() === '' || !Number.isFinite(Number(fields.ambient)) ? null : fromDisplayTemp(Number(fields.ambient), temperatureUnit);
      const amount = w > 0 && d !== null ? Math.round(w - d) : null;
      const loss = w > 0 && d !== null ? Math.round(((w - d) / w) * 1000) / 10 : null;
      // Offline the product list is empty: keep the stored product rather than erase it.
      const product = products.find((p) => p.productId === fields.productId);
      const productName = product ? product.productName : fields.productId === session.productId ? (session.productName ?? null) : null;
      const now = new Date().toISOString();
      await dbExecute(SESSION_EDIT_SQL, [
        fields.name || null,
        w,
        d,
        ambient,
        fields.notes,
        amount,
        loss,
        fields.productId || null,
        productName,
        now,
        session.id,
      ]);
      const next: RoastSession = { ...session, name: fields.name || undefined, chargeWeight: w, notes: fields.notes, updatedAt: now };
      const optional = { dropWeight: d, ambientTemp: ambient, weightLossAmount: amount, weightLoss: loss, productId: fields.productId || null, productName };
      for (const [key, value] of Object.entries(optional)) {
        if (value === null) delete (next as unknown as Record<string, unknown>)[key];
        else (next as unknown as Record<string, unknown>)[key] = value;
      }
      updateSession(next);
      setSavedShown(true);
      setActionError(null);
    } catch (failure) {
      console.warn('[BatchDetail] Save failed:', failure);
      setActionError(failureText(failure));
    } finally {
      setSaving(false);
    }
  };

  const isBackground = background.curve?.id === session.id;
  const toggleBackground = () => {
    if (isBackground) background.removeCurve();
    else background.loadCurve(overlayCurveFromSession(session, { dataPoints: points, events, phases, controlEvents: controls }));
  };
  const replay = async () => {
    try {
      await replayStoredBatch(session, points, events, controls);
    } catch (failure) {
      console.warn('[BatchDetail] Replay failed:', failure);
      setActionError(failureText(failure));
    }
  };

  const event = (type: string) => events.find((e) => e.eventType === type);
  const chargeBt = event('charge')?.bt ?? session.chargeTemp;
  const dropBt = event('drop')?.bt ?? session.dropTemp;
  const detailRows = points.filter((_, i) => i % 30 === 0 || i === points.length - 1);
  const firstTime = points[0]?.timestamp ?? controls[0]?.time ?? 0;
  const controlRows = buildControlRows(controls, points);
  const dash = (v: number | undefined | null, digits = 0) => (typeof v === 'number' && Number.isFinite(v) ? v.toFixed(digits) : '-');
  const temp = (v: number | null | undefined) => (typeof v === 'number' && Number.isFinite(v) ? toDisplayTemp(v, temperatureUnit).toFixed(0) : '-');
  const unit = temperatureSymbol(temperatureUnit);

  return (
    <div className="flex flex-col gap-3 p-4">
      <header className="flex flex-wrap items-center gap-2">
        <button type="button" className={buttonClass()} onClick={onBack}>
          {t('batch:back')}
        </button>
        <h1 className="mr-auto min-w-0 truncate text-lg font-semibold text-text-primary">{displayName(session, locale)}</h1>
        {savedShown && <span className="text-sm text-status-connected">{t('batch:saved')}</span>}
        {dirty && productKnown && (
          <button type="button" className={buttonClass('primary')} disabled={saving} onClick={() => void save()}>
            {saving ? '...' : t('batch:saveChanges')}
          </button>
        )}
        <button
          type="button"
          className={buttonClass(isBackground ? 'primary' : 'secondary')}
          disabled={points.length === 0}
          onClick={toggleBackground}
        >
          {t('batch:setBackground')}
        </button>
        <button type="button" className={buttonClass()} disabled={points.length === 0} onClick={() => void replay()}>
          {t('batch:replay')}
        </button>
      </header>
      {(actionError || error) && <p className="text-sm text-status-error">{actionError ?? error}</p>}

      <div className="grid grid-cols-1 gap-3 lg:grid-cols-3">
        <Card title={t('batch:sessionInfo')}>
          <Row label={t('batch:name')}>
            <input aria-label={t('batch:name')} className={cn(inputClass, 'w-40 text-left')} value={fields.name} onChange={(e) => setFields({ ...fields, name: e.target.value })} />
          </Row>
          <Row label={t('batch:operator')}>{session.operator ?? '-'}</Row>
          <Row label={t('batch:date')}>{formatListDate(session.startTime, locale)}</Row>
          <Row label={t('batch:roaster')}>{session.roasterName ?? session.roasterModel ?? session.roasterId ?? '-'}</Row>
          <Row label={t('batch:profile')}>{session.profileName ?? '-'}</Row>
          <Row label={t('batch:product')}>
            <select
              aria-label={t('batch:product')}
              className={cn(inputClass, 'w-40 text-left')}
              disabled={!productKnown}
              value={fields.productId}
              onChange={(e) => setFields({ ...fields, productId: e.target.value })}
            >
              <option value="">-</option>
              {fields.productId && !products.some((p) => p.productId === fields.productId) && (
                <option value={fields.productId}>{session.productName ?? fields.productId}</option>
              )}
              {products.map((p) => (
                <option key={p.productId} value={p.productId}>
                  {p.productCode ? `${p.productName} (${p.productCode})` : p.productName}
                </option>
              ))}
            </select>
          </Row>
          {session.rating !== undefined && (
            <Row label={t('batch:rating')}>{'★'.repeat(Math.max(0, Math.min(5, session.rating))) + '☆'.repeat(Math.max(0, 5 - session.rating))}</Row>
          )}
        </Card>
        <Card title={t('batch:roasting')}>
          <Row label={t('batch:roastingTime')}>{clock(session.roastingTime)}</Row>
          <Row label={t('batch:ambientTemp')}>
            <input
              aria-label={t('batch:ambientTemp')}
              type="number"
              step={0.1}
              className={inputClass}
              value={fields.ambient}
              onChange={(e) => setFields({ ...fields, ambient: e.target.value })}
            />
          </Row>
          <Row label={t('batch:chargeTemp')}>{formatTemperature(chargeBt, temperatureUnit)}</Row>
          <Row label={t('batch:dropTemp')}>{formatTemperature(dropBt, temperatureUnit)}</Row>
          <Row label={t('batch:firstCrack')}>
            {session.firstCrackTime === undefined ? '-' : `${clock(session.firstCrackTime)} / ${formatTemperature(session.firstCrackTemp, temperatureUnit)}`}
          </Row>
          <Row label={t('batch:secondCrack')}>{clock(session.secondCrackTime)}</Row>
          <Row label={t('batch:devTime')}>{clock(session.developmentTime)}</Row>
          <Row label={t('batch:devRatio')}>{session.developmentRatio === undefined ? '-' : `${session.developmentRatio.toFixed(1)}%`}</Row>
        </Card>
        <Card title={t('batch:weight')}>
          <Row label={`${t('batch:startWeight')} (${weightUnit})`}>
            <input aria-label={t('batch:startWeight')} type="number" min={0} step={0.001} className={inputClass} value={fields.start} onChange={(e) => setFields({ ...fields, start: e.target.value })} />
          </Row>
          <Row label={`${t('batch:endWeight')} (${weightUnit})`}>
            <input aria-label={t('batch:endWeight')} type="number" min={0} step={0.001} className={inputClass} value={fields.end} onChange={(e) => setFields({ ...fields, end: e.target.value })} />
          </Row>
          <Row label={t('batch:weightLoss')}>{liveLoss === undefined ? '-' : `${liveLoss.toFixed(2)} ${weightUnit}`}</Row>
          <Row label={t('batch:weightLossRate')}>{liveLoss === undefined ? '-' : `${((liveLoss / startValue) * 100).toFixed(1)}%`}</Row>
          <label className="mt-2 block text-sm text-text-secondary">
            {t('batch:notes')}
            <textarea rows={3} className="mt-1 w-full rounded border border-border bg-input-bg p-2 text-sm text-text-primary" value={fields.notes} onChange={(e) => setFields({ ...fields, notes: e.target.value })} />
          </label>
        </Card>
      </div>

      <Card title={t('batch:chart')}>{loaded ? <BatchChart points={points} events={events} /> : <p className="text-sm text-text-secondary">{t('common:loading')}</p>}</Card>

      <div className="grid grid-cols-1 gap-3 lg:grid-cols-2">
        <Card title={t('batch:events')}>
          {!loaded ? (
            <p className="text-sm text-text-secondary">{t('common:loading')}</p>
          ) : events.length === 0 ? (
            <p className="text-sm text-text-secondary">{t('batch:noEvents')}</p>
          ) : (
            <ul className="flex flex-col gap-1 text-sm">
              {events.map((e) => (
                <li key={e.id} className="flex items-center gap-2">
                  <span className="w-12 font-mono text-text-secondary">{formatClock(e.time, true)}</span>
                  <span className="rounded px-1.5 text-xs font-semibold text-white" style={{ background: eventStyle(e.eventType)?.color }}>
                    {eventStyle(e.eventType)?.label ?? e.eventType}
                  </span>
                  <span className="text-text-primary">{formatTemperature(e.bt, temperatureUnit)}</span>
                  {e.auto && <span className="text-xs text-text-muted">{t('batch:auto')}</span>}
                </li>
              ))}
            </ul>
          )}
        </Card>
        <Card title={t('batch:phases')}>
          {phases.length > 0 && (
            <>
              <div className="mb-2 flex h-5 overflow-hidden rounded">
                {phases.map((p) => (
                  <div key={p.phase} className="flex items-center justify-center text-[10px] font-semibold text-white" style={{ width: `${p.percentage}%`, background: PHASE_COLORS[p.phase] }}>
                    {p.percentage >= 10 ? `${p.percentage.toFixed(0)}%` : ''}
                  </div>
                ))}
              </div>
              <ul className="text-sm">
                {phases.map((p) => (
                  <li key={p.phase} className="flex justify-between gap-2">
                    <span className="text-text-primary">{t(`batch:${p.phase}`)}</span>
                    <span className="text-text-secondary">
                      {formatClock(p.startTime, true)} → {formatClock(p.endTime, true)} {formatClock(p.duration, true)} ({p.percentage.toFixed(1)}%)
                    </span>
                  </li>
                ))}
              </ul>
            </>
          )}
        </Card>
      </div>

      {points.length > 0 && (
        <Card title={t('batch:detailData')}>
          <div className="max-h-72 overflow-auto">
            <table className="w-full text-right text-xs">
              <thead className="sticky top-0 bg-surface text-text-secondary">
                <tr>
                  <th className="px-2 text-left">{t('batch:time')}</th>
                  <th className="px-2">{`BT (${unit})`}</th>
                  <th className="px-2">{`ET (${unit})`}</th>
                  <th className="px-2">{'RoR'}</th>
                  <th className="px-2">{t('batch:power')}</th>
                  <th className="px-2">{t('batch:drum')}</th>
                  <th className="px-2">{'Pa'}</th>
                </tr>
              </thead>
              <tbody className="font-mono text-text-primary">
                {detailRows.map((p) => (
                  <tr key={p.timestamp}>
                    <td className="px-2 text-left">{formatClock(p.timestamp - firstTime, true)}</td>
                    <td className="px-2">{temp(p.bt)}</td>
                    <td className="px-2">{temp(p.et)}</td>
                    <td className="px-2">{dash(p.ror, 1)}</td>
                    <td className="px-2">{dash(p.power)}</td>
                    <td className="px-2">{dash(p.drumSpeed, 1)}</td>
                    <td className="px-2">{dash(p.pressure)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </Card>
      )}

      {controlRows.length > 0 && (
        <Card title={t('batch:controlEvents')}>
          <div className="max-h-72 overflow-auto">
            <table className="w-full text-right text-xs">
              <thead className="sticky top-0 bg-surface text-text-secondary">
                <tr>
                  <th className="px-2 text-left">{t('batch:time')}</th>
                  <th className="px-2">ET</th>
                  <th className="px-2">BT</th>
                  <th className="px-2">{'ET RoR'}</th>
                  <th className="px-2">{'BT RoR'}</th>
                  <th className="px-2">{t('batch:burner')}</th>
                  <th className="px-2">{t('batch:air')}</th>
                  <th className="px-2">{t('batch:damper')}</th>
                  <th className="px-2">{t('batch:drum')}</th>
                </tr>
              </thead>
              <tbody className="font-mono text-text-primary">
                {controlRows.map((r) => (
                  <tr key={r.time}>
                    <td className="px-2 text-left">{formatClock(r.time - firstTime, true)}</td>
                    <td className="px-2">{temp(r.et)}</td>
                    <td className="px-2">{temp(r.bt)}</td>
                    <td className="px-2">{dash(r.etRor, 1)}</td>
                    <td className="px-2">{dash(r.btRor, 1)}</td>
                    <td className="px-2">{r.changed.burner ? dash(r.burner) : '-'}</td>
                    <td className="px-2">{r.changed.air ? dash(r.air) : '-'}</td>
                    <td className="px-2">{r.changed.damper ? dash(r.damper) : '-'}</td>
                    <td className="px-2">{r.changed.drum ? dash(r.drum) : '-'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </Card>
      )}
    </div>
  );
}
