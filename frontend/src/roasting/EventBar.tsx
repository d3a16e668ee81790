// One button per roast event: shows a marked event, marks one by hand, and
// removes one when pressed again.

import { useTranslation } from 'react-i18next';
import { cn } from '../controls/cn';
import { useEventStore } from '../stores/eventStore';
import { useRoastingStore } from '../stores/roastingStore';
import { EVENT_STYLES } from '../model/eventStyle';
import { markedTemperatures } from '../model/roastRecords';
import { formatClock } from '../model/timeText';

export function EventBar() {
  const { t } = useTranslation();
  const events = useEventStore((s) => s.events);
  const isRoasting = useRoastingStore((s) => s.isRoasting);
  const chargeTime = events.find((e) => e.type === 'charge')?.time ?? 0;

  return (
    <div className="grid shrink-0 grid-cols-9 gap-1" data-testid="event-bar">
      {EVENT_STYLES.map((style) => {
        const event = events.find((e) => e.type === style.type);
        const markable = isRoasting && !event && style.requires.every((r) => events.some((e) => e.type === r));
        const onClick = () => {
          const store = useEventStore.getState();
          if (event) {
            store.removeEvent(event.id);
            return;
          }
          const roasting = useRoastingStore.getState();
          const last = roasting.dataPoints[roasting.dataPoints.length - 1];
          store.addEvent({
            id: crypto.randomUUID(),
            type: style.type,
            time: last?.timestamp ?? 0,
            ...markedTemperatures(roasting.latestPoint),
            auto: false,
          });
        };
        return (
          <button
            key={style.type}
            type="button"
            data-event={style.type}
            disabled={!event && !markable}
            onClick={onClick}
            style={event ? { backgroundColor: style.color } : undefined}
            className={cn(
              'relative flex h-14 min-w-0 flex-col items-center justify-center overflow-hidden rounded-md border px-0.5 text-[10px] leading-tight min-[1400px]:text-sm',
              event ? 'border-transparent text-white' : 'border-border bg-surface text-text-primary hover:bg-surface-hover',
              !event && !markable && 'cursor-not-allowed opacity-40 hover:bg-surface',
            )}
          >
            <span className="max-w-full truncate text-[9px] font-semibold tracking-tighter min-[1400px]:text-sm">{t(style.labelKey)}</span>
            {event ? (
              <>
                <span className="font-mono tabular-nums">{formatClock(event.time - chargeTime)}</span>
                <span className="font-mono tabular-nums">{event.bt === undefined ? '—' : `${Math.round(event.bt)}°`}</span>
              </>
            ) : (
              <span>—</span>
            )}
            {event?.auto && (
              <span className="absolute top-0.5 right-0.5 rounded bg-black/30 px-0.5 text-[9px] leading-none" title={t('roasting:live.autoDetected')}>
                A
              </span>
            )}
          </button>
        );
      })}
    </div>
  );
}
