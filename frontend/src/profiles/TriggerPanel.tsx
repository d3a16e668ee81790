import { DndContext, DragOverlay, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent, type DragStartEvent } from '@dnd-kit/core';
import { SortableContext, arrayMove, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { failureText } from '../bindings/failure';
import { fetchPresetById } from '../cloud/presetSync';
import { useEventStore } from '../stores/eventStore';
import { useListPreferencesStore } from '../stores/listPreferencesStore';
import type { ProfileRecord } from '../model/profileRecord';
import type { TriggerAction, TriggerCondition, TriggerRecord } from '../model/triggerRecord';
import { Modal } from '../controls/Modal';
import { buttonClass } from './formStyles';
import { Pager } from './Pager';
import { RowMenu } from './RowMenu';
import { TriggerDialog } from './TriggerDialog';
import type { TriggerFields } from './triggerOperations';
import { triggerOptions, type TriggerOptions } from './triggerOptions';
import { resolveTriggerRoaster } from './profileRoaster';
import { roasterOfProfile, type LocalRoaster } from './useLocalRoasters';
import { useTriggers } from './useTriggers';

const SYMBOLS: Record<string, string> = { gte: '>=', lte: '<=', eq: '=', gt: '>', lt: '<' };

function useTexts(options: TriggerOptions) {
  const { t, i18n } = useTranslation();
  const translated = (key: string, fallback: string) => (i18n.exists(`trigger:${key}`) ? t(`trigger:${key}`) : fallback);
  const condition = (c: TriggerCondition | undefined) => {
    if (!c) return '—';
    if (c.condition === 'profile_event') return translated(`condition.${c.value}`, c.value);
    return `${translated(`condition.${c.condition}`, c.condition)} ${SYMBOLS[c.operation] ?? c.operation} ${c.value}`;
  };
  const action = (a: TriggerAction) => {
    const unit = options.actions.find((option) => option.value === a.action)?.unit;
    const label = translated(`action.${a.action}`, a.action);
    return a.value ? `${label} : ${a.value}${unit ? ` ${unit}` : ''}` : label;
  };
  return { condition, action };
}

interface RowProps {
  trigger: TriggerRecord;
  draggable: boolean;
  texts: ReturnType<typeof useTexts>;
  first: boolean;
  last: boolean;
  onEdit: () => void;
  onMove: (delta: -1 | 1) => void;
  onDuplicate: () => void;
  onDelete: () => void;
}

function TriggerRow({ trigger, draggable, texts, first, last, onEdit, onMove, onDuplicate, onDelete }: RowProps) {
  const { t } = useTranslation();
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: trigger.id });
  const items = [
    ...(first ? [] : [{ label: t('trigger:table.moveUp'), onSelect: () => onMove(-1) }]),
    ...(last ? [] : [{ label: t('trigger:table.moveDown'), onSelect: () => onMove(1) }]),
    { label: t('trigger:table.edit'), onSelect: onEdit },
    { label: t('trigger:table.duplicate'), onSelect: onDuplicate },
    { label: t('common:delete'), onSelect: onDelete, danger: true },
  ];
  return (
    <tr
      ref={setNodeRef}
      style={{ transform: CSS.Transform.toString(transform), transition }}
      className={`cursor-pointer border-b border-border last:border-0 hover:bg-surface-hover ${trigger.enabled ? '' : 'opacity-50'} ${isDragging ? 'opacity-30' : ''}`}
      onClick={onEdit}
    >
      <td className="px-2 py-2">
        <span className="flex items-center gap-1">
          {draggable && (
            <button type="button" className="cursor-grab px-1 text-text-muted" aria-label={t('trigger:table.dragHandle')} title={t('trigger:table.dragHandle')} onClick={(event) => event.stopPropagation()} {...attributes} {...listeners}>
              {'⠿'}
            </button>
          )}
          <span className="min-w-0 break-words">{trigger.name}</span>
          {trigger.readError && <span className="text-status-error" title={trigger.readError}>{'⚠'}</span>}
        </span>
      </td>
      <td className="px-2 py-2 text-center">{trigger.beforeTP ? '✓' : ''}</td>
      <td className="px-2 py-2 break-words">{texts.condition(trigger.conditions[0])}</td>
      <td className="px-2 py-2 break-words">{texts.condition(trigger.conditions[1])}</td>
      <td className="px-2 py-2">
        <span className="flex flex-wrap gap-1">
          {trigger.actions.map((action) => (
            <span key={action.id} className="rounded bg-surface-hover px-1.5 text-xs">
              {texts.action(action)}
            </span>
          ))}
        </span>
      </td>
      <td className="px-1 py-2">
        <RowMenu label={t('trigger:table.menuLabel')} items={items} />
      </td>
    </tr>
  );
}

/** The profile's roaster with its preset's command maps; undefined until known or without a roaster. */
function useResolvedRoaster(roasters: LocalRoaster[], roasterId: string | undefined): LocalRoaster | undefined {
  const [resolved, setResolved] = useState<LocalRoaster | undefined>(undefined);
  useEffect(() => {
    let ended = false;
    void resolveTriggerRoaster(roasters, roasterId, fetchPresetById).then((roaster) => !ended && setResolved(roaster));
    return () => {
      ended = true;
    };
  }, [roasters, roasterId]);
  return resolved;
}

function describeRoaster(roaster: LocalRoaster | undefined) {
  if (!roaster) return null;
  return {
    id: roaster.id,
    presetId: roaster.presetId ?? null,
    registerMap: roaster.registerMap !== undefined,
    controlCommandMap: roaster.controlCommandMap !== undefined,
    switchCommandMap: roaster.switchCommandMap !== undefined,
  };
}

/** What the dialog was opened with, for diagnosing a missing option. */
function logDialogInputs(roasterId: string | undefined, roasters: LocalRoaster[], resolved: LocalRoaster | undefined, options: TriggerOptions) {
  const sensors = (resolved?.registerMap as { sensors?: Record<string, { enabled?: unknown; triggerEnabled?: unknown }> } | undefined)?.sensors ?? {};
  const commands = (map: LocalRoaster['controlCommandMap']) => (map?.commands ?? []).map(({ id, visible, triggerEnabled }) => ({ id, visible, triggerEnabled }));
  console.info('[TriggerDialog] inputs', {
    roasterId: roasterId ?? null,
    matched: describeRoaster(roasterOfProfile(roasters, roasterId)),
    resolved: describeRoaster(resolved),
    sensors: Object.entries(sensors).map(([key, sensor]) => ({ key, enabled: sensor?.enabled, triggerEnabled: sensor?.triggerEnabled })),
    control: commands(resolved?.controlCommandMap),
    switch: commands(resolved?.switchCommandMap),
    options: {
      conditions: options.conditions.map((option) => option.value),
      events: options.events.map((option) => option.value),
      actions: options.actions.map((option) => option.value),
    },
    roasters: roasters.map((roaster) => ({ id: roaster.id, presetId: roaster.presetId ?? null })),
  });
}

export function TriggerPanel({ profile, roasters }: { profile: ProfileRecord; roasters: LocalRoaster[] }) {
  const { t } = useTranslation();
  const { triggers, isLoading, error, createTrigger, updateTrigger, deleteTrigger, reorderTriggers } = useTriggers(profile.id);
  const autoDetect = useEventStore((state) => state.settings.autoDetect);
  const roaster = useResolvedRoaster(roasters, profile.roasterId);
  const options = useMemo(() => triggerOptions(roaster, autoDetect), [roaster, autoDetect]);
  const texts = useTexts(options);
  const pageSize = useListPreferencesStore((state) => state.triggerList.pageSize);
  const setPageSize = useListPreferencesStore((state) => state.setTriggerPageSize);
  const [page, setPage] = useState(1);
  const [dialog, setDialog] = useState<{ trigger: TriggerRecord | null } | null>(null);
  const [toDelete, setToDelete] = useState<TriggerRecord | null>(null);
  const [dragging, setDragging] = useState<TriggerRecord | null>(null);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }), useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }));

  const pages = Math.max(1, Math.ceil(triggers.length / pageSize));
  const current = Math.min(page, pages);
  const from = (current - 1) * pageSize;
  const shown = triggers.slice(from, from + pageSize);
  const report = (label: string) => (caught: unknown) => console.warn(`[TriggerPanel] ${label} failed:`, failureText(caught));

  const openDialog = (trigger: TriggerRecord | null) => {
    logDialogInputs(profile.roasterId, roasters, roaster, options);
    setDialog({ trigger });
  };
  const reorder = (ids: string[]) => reorderTriggers(ids).catch(report('reorder'));
  const move = (index: number, delta: -1 | 1) => reorder(arrayMove(triggers, from + index, from + index + delta).map((trigger) => trigger.id));
  const onDragStart = (event: DragStartEvent) => setDragging(triggers.find((trigger) => trigger.id === event.active.id) ?? null);
  const onDragEnd = (event: DragEndEvent) => {
    setDragging(null);
    if (!event.over || event.active.id === event.over.id) return;
    const pageIds = shown.map((trigger) => trigger.id);
    const moved = arrayMove(pageIds, pageIds.indexOf(String(event.active.id)), pageIds.indexOf(String(event.over.id)));
    const all = triggers.map((trigger) => trigger.id);
    all.splice(from, moved.length, ...moved);
    void reorder(all);
  };
  const save = async (fields: TriggerFields, existing: TriggerRecord | null) => {
    if (existing) await updateTrigger({ ...existing, ...fields });
    else {
      await createTrigger(fields);
      setPage(Math.max(1, Math.ceil((triggers.length + 1) / pageSize)));
    }
  };
  const duplicate = (trigger: TriggerRecord) =>
    createTrigger({
      profileId: trigger.profileId,
      name: `${trigger.name} (copy)`,
      enabled: trigger.enabled,
      beforeTP: trigger.beforeTP,
      persistAfterStop: trigger.persistAfterStop,
      conditions: structuredClone(trigger.conditions),
      actions: structuredClone(trigger.actions),
    }).catch(report('duplicate'));

  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center justify-between">
        <h2 className="font-semibold">{t('trigger:tab.count', { count: triggers.length })}</h2>
        <button type="button" className={buttonClass.primary} onClick={() => openDialog(null)}>
          {`+ ${t('trigger:tab.addTrigger')}`}
        </button>
      </div>
      {error && <p className="text-sm text-status-error">{error}</p>}
      {isLoading ? (
        <p className="text-sm text-text-secondary">{t('trigger:tab.loading')}</p>
      ) : triggers.length === 0 ? (
        <p className="text-sm text-text-secondary">{t('trigger:tab.empty')}</p>
      ) : (
        <div className="overflow-x-auto rounded-lg border border-border bg-surface">
          <DndContext sensors={sensors} collisionDetection={closestCenter} onDragStart={onDragStart} onDragEnd={onDragEnd} onDragCancel={() => setDragging(null)}>
            <table className="w-full table-fixed text-left text-sm">
              <thead className="text-text-secondary">
                <tr className="border-b border-border">
                  <th className="w-[26%] px-2 py-2 font-medium">{t('trigger:table.name')}</th>
                  <th className="w-16 px-2 py-2 text-center font-medium">{t('trigger:table.beforeTP')}</th>
                  <th className="px-2 py-2 font-medium">{t('trigger:table.when')}</th>
                  <th className="px-2 py-2 font-medium">{t('trigger:table.and')}</th>
                  <th className="px-2 py-2 font-medium">{t('trigger:table.then')}</th>
                  <th className="w-10" />
                </tr>
              </thead>
              <tbody>
                <SortableContext items={shown.map((trigger) => trigger.id)} strategy={verticalListSortingStrategy}>
                  {shown.map((trigger, index) => (
                    <TriggerRow
                      key={trigger.id}
                      trigger={trigger}
                      draggable={shown.length > 1}
                      texts={texts}
                      first={index === 0}
                      last={index === shown.length - 1}
                      onEdit={() => openDialog(trigger)}
                      onMove={(delta) => void move(index, delta)}
                      onDuplicate={() => void duplicate(trigger)}
                      onDelete={() => setToDelete(trigger)}
                    />
                  ))}
                </SortableContext>
              </tbody>
            </table>
            <DragOverlay>
              {dragging && (
                <div className="rounded-lg border border-accent bg-surface px-3 py-2 text-sm shadow-lg">
                  {`${dragging.name} — ${dragging.actions.map(texts.action).join(', ')}`}
                </div>
              )}
            </DragOverlay>
          </DndContext>
          <div className="flex items-center justify-between border-t border-border px-3 py-2 text-xs text-text-secondary">
            <span>{`${from + 1}-${from + shown.length} / ${triggers.length}`}</span>
            <Pager page={current} pages={pages} pageSize={pageSize} onPage={setPage} onPageSize={setPageSize} compact />
          </div>
        </div>
      )}
      {dialog && <TriggerDialog profileId={profile.id} trigger={dialog.trigger} count={triggers.length} options={options} onSave={save} onClose={() => setDialog(null)} />}
      {toDelete && (
        <Modal
          title={t('trigger:delete.title')}
          onClose={() => setToDelete(null)}
          actions={
            <>
              <button type="button" className={buttonClass.secondary} onClick={() => setToDelete(null)}>
                {t('common:cancel')}
              </button>
              <button
                type="button"
                className={buttonClass.danger}
                onClick={() => {
                  const id = toDelete.id;
                  setToDelete(null);
                  deleteTrigger(id).catch(report('delete'));
                }}
              >
                {t('common:delete')}
              </button>
            </>
          }
        >
          <p>{t('trigger:delete.confirm', { name: toDelete.name })}</p>
        </Modal>
      )}
    </div>
  );
}
