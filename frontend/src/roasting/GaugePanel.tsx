// The gauge column: cards in the operator's order, reordered by dragging.

import { closestCenter, DndContext, PointerSensor, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { ControlCommandBar } from './ControlCommandBar';
import { SortableContext, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useMemo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useConnectionStore } from '../stores/connectionStore';
import { useListPreferencesStore, type GaugeCardId } from '../stores/listPreferencesStore';
import { isReplaySession, useRoastingStore } from '../stores/roastingStore';
import { useFrameSelection } from '../stores/useFrameSelection';
import { DevelopmentGauge, PhaseGauge, ReplayInfoCard, TemperatureCard, TimerGauge, ValueCard } from './GaugeCards';
import { gaugeOrder, moveCard, type GaugeCard } from './gaugeLogic';
import { defaultSensors, registerMapSensors, sensorKeyIn, type GaugeSensor } from './gaugeSensors';
import { useChartSettings } from './useChartSettings';

const CONTROL_CARDS: GaugeCard[] = ['burner', 'drum', 'damper'];

function SortableCard({ id, children }: { id: string; children: ReactNode }) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id });
  return (
    <div
      ref={setNodeRef}
      style={{ transform: CSS.Transform.toString(transform), transition, opacity: isDragging ? 0.4 : 1 }}
      {...attributes}
      {...listeners}
      tabIndex={-1}
      role="listitem"
    >
      {children}
    </div>
  );
}

export function GaugePanel({ onCountdownComplete }: { onCountdownComplete: () => void }) {
  const { t } = useTranslation();
  const { colors, appearance } = useChartSettings();
  const roaster = useConnectionStore((s) => s.activeRoaster);
  const lost = useConnectionStore((s) => s.activeRoaster !== null && s.status !== 'connected');
  // While recording the cards follow the roast clock, not every point, and
  // at most once a frame; a lost connection shows in the next frame.
  useFrameSelection(useRoastingStore, (s) => (s.isRoasting ? `${s.elapsedTime}|${s.latestPoint === null}` : s.latestPoint));
  const replay = useRoastingStore((s) => isReplaySession(s.currentSession) && (s.isRoasting || s.replayState !== 'idle'));
  const point = useRoastingStore.getState().latestPoint;
  const savedOrder = useListPreferencesStore((s) => s.gaugePanelOrder);
  const order = useMemo(() => gaugeOrder(savedOrder), [savedOrder]);
  const sensors: Record<string, GaugeSensor> = registerMapSensors(roaster) ?? defaultSensors(t);
  const keyOf = (key: string) => sensorKeyIn(sensors, key);
  const enabled = (key: string) => {
    const k = keyOf(key);
    return k !== null && sensors[k].enabled;
  };
  const card = (key: string, Component: typeof ValueCard, small?: boolean) => {
    const k = keyOf(key) as string;
    return <Component sensorKey={k} sensor={sensors[k]} point={point} colors={colors} small={small} />;
  };
  const dndSensors = useSensors(useSensor(PointerSensor, { activationConstraint: { delay: 100, tolerance: 5 } }));

  const shownCard = (card: GaugeCard): boolean => {
    switch (card) {
      case 'et':
        return enabled('air');
      case 'bt':
        return enabled('bean');
      case 'burner':
      case 'drum':
        return !replay && enabled(card);
      case 'damper':
        return !replay && (enabled('damper') || enabled('damper_per'));
      case 'replay':
        return replay;
      default:
        return true;
    }
  };

  const renderCard = (id: GaugeCard): ReactNode => {
    switch (id) {
      case 'roastTimer':
        return <TimerGauge onCountdownComplete={onCountdownComplete} />;
      case 'devTimer':
        return <DevelopmentGauge />;
      case 'phaseBar':
        return <PhaseGauge />;
      case 'et':
        return card('air', TemperatureCard);
      case 'bt':
        return card('bean', TemperatureCard);
      case 'burner':
      case 'drum':
        return card(id, ValueCard);
      case 'damper':
        return (
          <div className="grid grid-cols-2 gap-2">
            {enabled('damper_per') && card('damper_per', ValueCard, true)}
            {enabled('damper') && card('damper', ValueCard)}
          </div>
        );
      case 'replay':
        return <ReplayInfoCard />;
    }
  };

  const visible = order.filter(shownCard);
  const sortable = appearance.splitChart ? visible.filter((c) => !CONTROL_CARDS.includes(c)) : visible;
  const controls = appearance.splitChart ? visible.filter((c) => CONTROL_CARDS.includes(c)) : [];

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (!over || active.id === over.id) return;
    useListPreferencesStore.getState().setGaugePanelOrder(moveCard(order, active.id as GaugeCard, over.id as GaugeCard) as GaugeCardId[]);
  };

  return (
    <div className="flex flex-col gap-2" data-testid="gauge-panel">
      {lost && point === null && (
        <div role="alert" className="rounded-lg border border-status-error/40 bg-status-error/10 px-2 py-1 text-center text-xs text-status-error">
          {t('common:connection.lost')}
        </div>
      )}
      <DndContext sensors={dndSensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
        <SortableContext items={sortable} strategy={verticalListSortingStrategy}>
          <div role="list" className="flex flex-col gap-2">
            {sortable.map((card) => (
              <SortableCard key={card} id={card}>
                {renderCard(card)}
              </SortableCard>
            ))}
          </div>
        </SortableContext>
      </DndContext>
      {controls.length > 0 && (
        <>
          <hr className="border-border" />
          <div className="text-xs font-semibold text-text-secondary">{t('roasting:gaugePanel.control')}</div>
          {controls.map((card) => (
            <div key={card}>{renderCard(card)}</div>
          ))}
        </>
      )}
      <ControlCommandBar />
    </div>
  );
}
