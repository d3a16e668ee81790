import { describe, expect, it } from 'vitest';
import type { TriggerCondition } from '../model/triggerRecord';
import { changeConditionKind, hasErrors, stepActionValue, typedActionValue, typedNotificationSeconds, validateTriggerForm, type TriggerForm } from './triggerForm';

const form = (overrides: Partial<TriggerForm> = {}): TriggerForm => ({
  name: 'Automation #1',
  enabled: true,
  beforeTP: false,
  persistAfterStop: false,
  conditions: [{ id: 'c1', condition: 'time', operation: 'gte', value: '00:00' }],
  actions: [{ id: 'a1', action: 'burner', value: 0 }],
  ...overrides,
});
const withCondition = (condition: Partial<TriggerCondition>) => form({ conditions: [{ id: 'c1', condition: 'time', operation: 'gte', value: '', ...condition }] });

describe('validateTriggerForm', () => {
  it.each<[string, TriggerForm, Partial<ReturnType<typeof validateTriggerForm>>]>([
    ['a complete form passes', form(), { conditions: {} }],
    ['a blank name', form({ name: '   ' }), { name: 'trigger:validation.nameRequired', conditions: {} }],
    ['no condition', form({ conditions: [] }), { when: 'trigger:validation.conditionRequired', conditions: {} }],
    ['no action', form({ actions: [] }), { then: 'trigger:validation.actionRequired', conditions: {} }],
    ['time 1:60', withCondition({ value: '1:60' }), { conditions: { c1: 'trigger:validation.invalidTimeFormat' } }],
    ['time 90', withCondition({ value: '90' }), { conditions: { c1: 'trigger:validation.invalidTimeFormat' } }],
    ['time 01:30', withCondition({ value: '01:30' }), { conditions: {} }],
    ['time 1:30', withCondition({ value: '1:30' }), { conditions: {} }],
    ['time 100:00', withCondition({ value: '100:00' }), { conditions: { c1: 'trigger:validation.invalidTimeFormat' } }],
    ['bt empty', withCondition({ condition: 'bt', value: '' }), { conditions: { c1: 'trigger:validation.numericRequired' } }],
    ['bt not a number', withCondition({ condition: 'bt', value: 'hot' }), { conditions: { c1: 'trigger:validation.numericRequired' } }],
    ['bt 195.5', withCondition({ condition: 'bt', value: '195.5' }), { conditions: {} }],
    ['profile event fc_start', withCondition({ condition: 'profile_event', operation: 'eq', value: 'fc_start' }), { conditions: {} }],
  ])('%s', (_name, tested, expected) => {
    expect(validateTriggerForm(tested)).toEqual(expected);
  });

  it('hasErrors sees a condition message alone', () => {
    expect(hasErrors({ conditions: { c1: 'x' } })).toBe(true);
    expect(hasErrors({ conditions: {} })).toBe(false);
  });
});

describe('trigger form fields', () => {
  const condition: TriggerCondition = { id: 'c', condition: 'bt', operation: 'gt', value: '200' };
  it.each<[string, string | undefined, Partial<TriggerCondition>]>([
    ['profile_event', 'charge', { operation: 'eq', value: 'charge' }],
    ['profile_event', undefined, { operation: 'eq', value: '' }],
    ['time', undefined, { operation: 'gt', value: '00:00' }],
    ['et', undefined, { operation: 'gt', value: '' }],
  ])('changing the kind to %s', (kind, firstEvent, expected) => {
    expect(changeConditionKind(condition, kind, firstEvent)).toMatchObject({ condition: kind, ...expected });
  });

  it.each<[number, -1 | 1, { min?: number; max?: number; step?: number }, number]>([
    [98, 1, { min: 0, max: 100, step: 5 }, 100],
    [3, -1, { min: 0, max: 100, step: 5 }, 0],
    [500, 1, {}, 501],
  ])('stepping %i by %i', (value, direction, range, expected) => {
    expect(stepActionValue(value, direction, range)).toBe(expected);
  });

  it.each([
    ['12.7', { max: 100 }, 12],
    ['250', { max: 100 }, 100],
    ['-5', { min: 0 }, 0],
    ['abc', { min: 10 }, 10],
  ])('typing %s', (text, range, expected) => {
    expect(typedActionValue(text, range)).toBe(expected);
  });

  it.each([
    ['0', 1],
    ['abc', 1],
    ['7.9', 7],
  ])('notification seconds %s', (text, expected) => {
    expect(typedNotificationSeconds(text)).toBe(expected);
  });
});
