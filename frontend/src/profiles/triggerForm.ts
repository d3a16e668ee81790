// The trigger dialog's form: defaults, field rules and the checks run on Save.

import type { TriggerAction, TriggerCondition } from '../model/triggerRecord';

export interface TriggerForm {
  name: string;
  enabled: boolean;
  beforeTP: boolean;
  persistAfterStop: boolean;
  conditions: TriggerCondition[];
  actions: TriggerAction[];
}

/** Translation keys of the messages, by where they are shown. */
export interface TriggerFormErrors {
  name?: string;
  when?: string;
  then?: string;
  conditions: Record<string, string>;
}

const TIME_FORMAT = /^(\d{1,2}):(\d{2})$/;

export function validateTriggerForm(form: TriggerForm): TriggerFormErrors {
  const errors: TriggerFormErrors = { conditions: {} };
  if (form.name.trim() === '') errors.name = 'trigger:validation.nameRequired';
  if (form.conditions.length === 0) errors.when = 'trigger:validation.conditionRequired';
  for (const condition of form.conditions) {
    if (condition.condition === 'profile_event') continue;
    if (condition.condition === 'time') {
      const match = TIME_FORMAT.exec(condition.value.trim());
      if (!match || Number(match[2]) >= 60) errors.conditions[condition.id] = 'trigger:validation.invalidTimeFormat';
    } else if (condition.value.trim() === '' || !Number.isFinite(Number(condition.value))) {
      errors.conditions[condition.id] = 'trigger:validation.numericRequired';
    }
  }
  if (form.actions.length === 0) errors.then = 'trigger:validation.actionRequired';
  return errors;
}

export function hasErrors(errors: TriggerFormErrors): boolean {
  return Boolean(errors.name || errors.when || errors.then || Object.keys(errors.conditions).length > 0);
}

/** A condition switched to another kind: its operation and value follow the kind. */
export function changeConditionKind(condition: TriggerCondition, kind: string, firstEvent: string | undefined): TriggerCondition {
  if (kind === 'profile_event') return { ...condition, condition: kind, operation: 'eq', value: firstEvent ?? '' };
  if (kind === 'time') return { ...condition, condition: kind, value: '00:00' };
  return { ...condition, condition: kind, value: '' };
}

export interface StepperRange {
  min?: number;
  max?: number;
  step?: number;
}

/** The − and + buttons of a slider action; without max there is no upper bound. */
export function stepActionValue(value: number, direction: -1 | 1, range: StepperRange): number {
  const min = range.min ?? 0;
  const step = range.step ?? 1;
  if (direction < 0) return Math.max(min, value - step);
  return range.max === undefined ? value + step : Math.min(range.max, value + step);
}

/** Typed into a slider action's field: the integer part, kept within the range (0 when no number). */
export function typedActionValue(text: string, range: StepperRange): number {
  const parsed = parseInt(text, 10);
  const value = Number.isNaN(parsed) ? 0 : parsed;
  const capped = range.max === undefined ? value : Math.min(range.max, value);
  return Math.max(range.min ?? 0, capped);
}

/** Typed into a notification's seconds: at least 1. */
export function typedNotificationSeconds(text: string): number {
  const parsed = parseInt(text, 10);
  return Number.isNaN(parsed) ? 1 : Math.max(1, parsed);
}
