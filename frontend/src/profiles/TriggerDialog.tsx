import { useEffect, useState } from 'react';
import { cn } from '../controls/cn';
import { useTranslation } from 'react-i18next';
import { failureText } from '../bindings/failure';
import type { TriggerAction, TriggerCondition, TriggerRecord } from '../model/triggerRecord';
import { Modal } from '../controls/Modal';
import { buttonClass, inputClass } from './formStyles';
import { newId } from './profileOperations';
import {
  changeConditionKind,
  hasErrors,
  stepActionValue,
  typedActionValue,
  typedNotificationSeconds,
  validateTriggerForm,
  type TriggerForm,
  type TriggerFormErrors,
} from './triggerForm';
import type { TriggerFields } from './triggerOperations';
import type { TriggerOption, TriggerOptions } from './triggerOptions';

const OPERATIONS = ['gte', 'lte', 'eq', 'gt', 'lt'] as const;

interface TriggerDialogProps {
  profileId: string;
  trigger: TriggerRecord | null;
  count: number;
  options: TriggerOptions;
  onSave: (fields: TriggerFields, existing: TriggerRecord | null) => Promise<void>;
  onClose: () => void;
}

function firstAction(options: TriggerOptions): TriggerAction {
  return { id: newId(), action: options.actions[0]?.value ?? '', value: 0 };
}

function initialForm(trigger: TriggerRecord | null, options: TriggerOptions, defaultName: string): TriggerForm {
  if (trigger)
    return {
      name: trigger.name,
      enabled: trigger.enabled,
      beforeTP: trigger.beforeTP,
      persistAfterStop: trigger.persistAfterStop,
      conditions: trigger.conditions.map((condition) => ({ ...condition })),
      actions: trigger.actions.map((action) => ({ ...action })),
    };
  return {
    name: defaultName,
    enabled: true,
    beforeTP: false,
    persistAfterStop: false,
    conditions: [{ id: newId(), condition: 'time', operation: 'gte', value: '00:00' }],
    actions: [firstAction(options)],
  };
}

export function TriggerDialog({ profileId, trigger, count, options, onSave, onClose }: TriggerDialogProps) {
  const { t, i18n } = useTranslation();
  const defaultName = t('trigger:dialog.defaultName', { n: count + 1 });
  const [form, setForm] = useState<TriggerForm>(() => initialForm(trigger, options, defaultName));
  const [errors, setErrors] = useState<TriggerFormErrors>({ conditions: {} });
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);

  // New option lists (a roaster's maps arriving) reset the form so the default action follows them.
  useEffect(() => {
    setForm(initialForm(trigger, options, defaultName));
    setErrors({ conditions: {} });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only the option lists restart the form
  }, [options]);

  const optionLabel = (option: TriggerOption | undefined, fallback: string) => {
    if (!option) return fallback;
    const key = `trigger:${option.labelKey}`;
    return i18n.exists(key) ? t(key) : (option.fallback ?? option.value);
  };
  const setCondition = (index: number, condition: TriggerCondition) => setForm({ ...form, conditions: form.conditions.map((existing, at) => (at === index ? condition : existing)) });
  const setAction = (index: number, action: TriggerAction) => setForm({ ...form, actions: form.actions.map((existing, at) => (at === index ? action : existing)) });

  const save = async () => {
    const found = validateTriggerForm(form);
    setErrors(found);
    if (hasErrors(found)) return;
    setSaving(true);
    setSaveError(null);
    try {
      await onSave({ profileId, name: form.name, enabled: form.enabled, beforeTP: form.beforeTP, persistAfterStop: form.persistAfterStop, conditions: form.conditions, actions: form.actions }, trigger);
      onClose();
    } catch (error) {
      setSaveError(failureText(error));
    } finally {
      setSaving(false);
    }
  };

  const conditionRow = (condition: TriggerCondition, index: number) => {
    const option = options.conditions.find((candidate) => candidate.value === condition.condition);
    return (
      <div key={condition.id} className="flex flex-col gap-1">
        <div className="flex items-center gap-2">
          <select
            className={inputClass}
            aria-label={t('trigger:dialog.when')}
            value={condition.condition}
            onChange={(event) => setCondition(index, changeConditionKind(condition, event.target.value, options.events[0]?.value))}
          >
            {!option && <option value={condition.condition}>{condition.condition}</option>}
            {options.conditions.map((candidate) => (
              <option key={candidate.value} value={candidate.value}>
                {optionLabel(candidate, candidate.value)}
              </option>
            ))}
          </select>
          {condition.condition === 'profile_event' ? (
            <select className={inputClass} aria-label={t('trigger:condition.profileEvent')} value={condition.value} onChange={(event) => setCondition(index, { ...condition, value: event.target.value })}>
              {options.events.map((candidate) => (
                <option key={candidate.value} value={candidate.value}>
                  {optionLabel(candidate, candidate.value)}
                </option>
              ))}
            </select>
          ) : (
            <>
              <select className={cn(inputClass, 'w-20')} aria-label={t('trigger:operation.label')} value={condition.operation} onChange={(event) => setCondition(index, { ...condition, operation: event.target.value })}>
                {OPERATIONS.map((operation) => (
                  <option key={operation} value={operation}>
                    {t(`trigger:operation.${operation}`)}
                  </option>
                ))}
              </select>
              <input
                className={cn(inputClass, 'w-28')}
                aria-label={t('trigger:dialog.value')}
                type={condition.condition === 'time' ? 'text' : 'number'}
                placeholder={condition.condition === 'time' ? 'MM:SS' : `0 ${option?.unit ?? ''}`.trim()}
                value={condition.value}
                onChange={(event) => setCondition(index, { ...condition, value: event.target.value })}
              />
            </>
          )}
          {index > 0 && (
            <button type="button" className={buttonClass.ghost} aria-label={t('trigger:dialog.remove')} title={t('trigger:dialog.remove')} onClick={() => setForm({ ...form, conditions: form.conditions.filter((_, at) => at !== index) })}>
              {'✕'}
            </button>
          )}
        </div>
        {errors.conditions[condition.id] && <p className="text-xs text-status-error">{t(errors.conditions[condition.id])}</p>}
      </div>
    );
  };

  const actionRow = (action: TriggerAction, index: number) => {
    const option = options.actions.find((candidate) => candidate.value === action.action);
    return (
      <div key={action.id} className="flex flex-wrap items-center gap-2">
        <select
          className={cn(inputClass, 'w-44')}
          aria-label={t('trigger:dialog.then')}
          value={action.action}
          onChange={(event) => setAction(index, { id: action.id, action: event.target.value, value: 0 })}
        >
          {!option && <option value={action.action}>{action.action}</option>}
          {options.actions.map((candidate) => (
            <option key={candidate.value} value={candidate.value}>
              {optionLabel(candidate, candidate.value)}
            </option>
          ))}
        </select>
        {option?.kind === 'notification' && (
          <>
            <input
              className={cn(inputClass, 'w-20')}
              aria-label={t('trigger:action.seconds')}
              type="number"
              placeholder="2"
              value={action.value === 0 ? '' : action.value}
              onChange={(event) => setAction(index, { ...action, value: typedNotificationSeconds(event.target.value) })}
            />
            <span>{t('trigger:action.seconds')}</span>
          </>
        )}
        {option?.kind === 'control' && (
          <>
            <button type="button" className={buttonClass.secondary} aria-label={t('trigger:stepper.decrement')} title={t('trigger:stepper.decrement')} onClick={() => setAction(index, { ...action, value: stepActionValue(action.value, -1, option) })}>
              {'−'}
            </button>
            <input className={cn(inputClass, 'w-20')} aria-label={t('trigger:dialog.value')} type="number" value={action.value} onChange={(event) => setAction(index, { ...action, value: typedActionValue(event.target.value, option) })} />
            <button type="button" className={buttonClass.secondary} aria-label={t('trigger:stepper.increment')} title={t('trigger:stepper.increment')} onClick={() => setAction(index, { ...action, value: stepActionValue(action.value, 1, option) })}>
              {'+'}
            </button>
            {option.unit && <span className="text-text-secondary">{option.unit}</span>}
          </>
        )}
        {action.action === 'buzzer' && (
          <label className="flex items-center gap-1">
            <input type="checkbox" checked={action.timerEnabled === true} onChange={(event) => setAction(index, { ...action, timerEnabled: event.target.checked })} />
            {t('trigger:action.timer')}
          </label>
        )}
        {action.action === 'buzzer' && action.timerEnabled === true && (
          <>
            <input
              className={cn(inputClass, 'w-20')}
              aria-label={t('trigger:action.timer')}
              type="number"
              value={action.timerDuration ?? 0}
              onChange={(event) => setAction(index, { ...action, timerDuration: Number.parseInt(event.target.value, 10) || 0 })}
            />
            <span>{t('trigger:action.seconds')}</span>
          </>
        )}
        <button
          type="button"
          className={cn(buttonClass.ghost, 'ml-auto')}
          aria-label={t('trigger:action.removeLabel', { index: index + 1 })}
          title={t('trigger:action.removeLabel', { index: index + 1 })}
          onClick={() => setForm({ ...form, actions: form.actions.filter((_, at) => at !== index) })}
        >
          {'✕'}
        </button>
      </div>
    );
  };

  const section = 'flex flex-col gap-2';
  const heading = 'text-xs font-semibold uppercase tracking-wide text-text-secondary';
  return (
    <Modal
      title={trigger ? t('trigger:dialog.editTitle') : t('trigger:dialog.addTitle')}
      className="max-w-xl"
      onClose={onClose}
      actions={
        <>
          <button type="button" className={buttonClass.secondary} onClick={onClose}>
            {t('common:cancel')}
          </button>
          <button type="button" className={buttonClass.primary} disabled={saving} onClick={() => void save()}>
            {saving ? t('common:saving') : trigger ? t('trigger:dialog.saveButton') : t('trigger:dialog.addButton')}
          </button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        {saveError && <p className="rounded bg-status-error/15 px-3 py-2 text-status-error">{saveError}</p>}
        <div className={section}>
          <h3 className={heading}>{t('trigger:dialog.basicSettings')}</h3>
          <label className="flex flex-col gap-1">
            {t('trigger:dialog.name')}
            <input className={inputClass} placeholder={defaultName} value={form.name} onChange={(event) => setForm({ ...form, name: event.target.value })} />
          </label>
          {errors.name && <p className="text-xs text-status-error">{t(errors.name)}</p>}
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={form.enabled} onChange={(event) => setForm({ ...form, enabled: event.target.checked })} />
            {t('trigger:dialog.enabled')}
          </label>
          <label className="flex items-center gap-2" title={t('trigger:dialog.beforeTPTooltip')}>
            <input type="checkbox" checked={form.beforeTP} onChange={(event) => setForm({ ...form, beforeTP: event.target.checked })} />
            {t('trigger:dialog.beforeTP')}
          </label>
          <label className="flex items-center gap-2" title={t('trigger:dialog.persistAfterStopTooltip')}>
            <input type="checkbox" checked={form.persistAfterStop} onChange={(event) => setForm({ ...form, persistAfterStop: event.target.checked })} />
            {t('trigger:dialog.persistAfterStop')}
          </label>
        </div>
        <div className={section}>
          <h3 className={heading}>{t('trigger:dialog.when')}</h3>
          {form.conditions.slice(0, 1).map(conditionRow)}
          {errors.when && <p className="text-xs text-status-error">{t(errors.when)}</p>}
        </div>
        <div className={section}>
          <h3 className={heading}>{t('trigger:dialog.and')}</h3>
          {form.conditions.slice(1).map((condition, index) => conditionRow(condition, index + 1))}
          {form.conditions.length < 2 && (
            <button
              type="button"
              className={cn(buttonClass.secondary, 'self-start')}
              onClick={() => setForm({ ...form, conditions: [...form.conditions, { id: newId(), condition: 'time', operation: 'gte', value: '00:00' }] })}
            >
              {`+ ${t('trigger:dialog.addAnd')}`}
            </button>
          )}
        </div>
        <div className={section}>
          <h3 className={heading}>{t('trigger:dialog.then')}</h3>
          {form.actions.map(actionRow)}
          {errors.then && <p className="text-xs text-status-error">{t(errors.then)}</p>}
          <button type="button" className={cn(buttonClass.secondary, 'self-start')} onClick={() => setForm({ ...form, actions: [...form.actions, firstAction(options)] })}>
            {`+ ${t('trigger:dialog.addAction')}`}
          </button>
        </div>
      </div>
    </Modal>
  );
}
