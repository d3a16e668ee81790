// Conditions of a trigger, tested against the roast clock, the latest live
// reading and the roast events. A missing or non-numeric reading never
// satisfies a comparison: the trigger waits instead of firing on a gap.

import type { TriggerCondition, TriggerRecord } from '../model/triggerRecord';

export interface LiveReading {
  bt?: number | null;
  et?: number | null;
  ror?: number | null;
  dbBlocks?: Array<{ parsed?: Record<string, number | null | undefined> | null }> | null;
}

export interface ConditionContext {
  /** Roast clock in seconds. */
  elapsedTime: number;
  point: LiveReading | null;
  events: Array<{ type: string }>;
}

/** A decimal number written as text; anything else (empty, words, "12abc") is none. */
export function parseDecimal(text: unknown): number | undefined {
  if (typeof text === 'number') return Number.isFinite(text) ? text : undefined;
  if (typeof text !== 'string' || text.trim() === '') return undefined;
  const value = Number(text.trim());
  return Number.isFinite(value) ? value : undefined;
}

/** "a:b" is a minutes and b seconds; any other text a number of seconds. */
export function parseTriggerTime(text: string): number | undefined {
  const parts = String(text).split(':');
  if (parts.length !== 2) return parseDecimal(text);
  const [minutes, seconds] = parts.map((part) => (/^\s*[+-]?\d+\s*$/.test(part) ? parseInt(part, 10) : NaN));
  const total = minutes * 60 + seconds;
  return Number.isFinite(total) ? total : undefined;
}

function compare(reading: unknown, operation: string, target: number | undefined): boolean {
  if (typeof reading !== 'number' || !Number.isFinite(reading) || target === undefined) return false;
  switch (operation) {
    case 'gte':
      return reading >= target;
    case 'lte':
      return reading <= target;
    case 'gt':
      return reading > target;
    case 'lt':
      return reading < target;
    case 'eq':
      return Math.abs(reading - target) < 0.5;
    default:
      return false;
  }
}

/** The value of a condition's quantity now, or undefined when there is none. */
export function conditionReading(condition: string, point: LiveReading | null): number | null | undefined {
  if (!point) return undefined;
  if (condition === 'bt') return point.bt;
  if (condition === 'et') return point.et;
  if (condition === 'bt_ror') return point.ror;
  const block = point.dbBlocks?.find((entry) => entry?.parsed && Object.hasOwn(entry.parsed, condition));
  return block?.parsed?.[condition];
}

export function evaluateCondition(condition: TriggerCondition, context: ConditionContext): boolean {
  if (condition.condition === 'time') return compare(context.elapsedTime, condition.operation, parseTriggerTime(condition.value));
  if (condition.condition === 'profile_event') return context.events.some((event) => event.type === condition.value);
  return compare(conditionReading(condition.condition, context.point), condition.operation, parseDecimal(condition.value));
}

/** All conditions hold (tested in order, stopping at the first that fails); none holds at once. */
export function triggerHolds(trigger: TriggerRecord, context: ConditionContext): boolean {
  return trigger.conditions.every((condition) => evaluateCondition(condition, context));
}

/** The conditions with their current state, for the log line of a fired trigger. */
export function describeConditions(trigger: TriggerRecord, context: ConditionContext): string {
  return trigger.conditions
    .map((condition) => {
      const text = `${condition.condition} ${condition.operation} ${condition.value}`;
      if (condition.condition === 'time') return `${text} (cur=${Math.round(context.elapsedTime)}s)`;
      if (condition.condition === 'profile_event')
        return `${text} (has=${context.events.some((event) => event.type === condition.value)})`;
      if (!context.point) return `${text} (cur=null)`;
      return `${text} (cur=${conditionReading(condition.condition, context.point) ?? null})`;
    })
    .join(' & ');
}
