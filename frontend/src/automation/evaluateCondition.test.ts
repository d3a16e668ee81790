import { describe, expect, it } from 'vitest';
import type { TriggerCondition } from '../model/triggerRecord';
import { evaluateCondition, parseTriggerTime, type ConditionContext } from './evaluateCondition';

const context = (overrides: Partial<ConditionContext> = {}): ConditionContext => ({
  elapsedTime: 90,
  point: { bt: 194.6, et: 230, ror: 12, dbBlocks: [{ parsed: { air: 40 } }, { parsed: { burner: 70, air: 99 } }] },
  events: [{ type: 'charge' }, { type: 'fc_start' }],
  ...overrides,
});
const condition = (kind: string, operation: string, value: string): TriggerCondition => ({ id: 'c', condition: kind, operation, value });

describe('evaluateCondition', () => {
  it.each<[string, TriggerCondition, Partial<ConditionContext>, boolean]>([
    ['time 1:30 gte at 90 s', condition('time', 'gte', '1:30'), {}, true],
    ['time "90" without colon is seconds', condition('time', 'eq', '90'), {}, true],
    ['time 01:31 gt at 90 s', condition('time', 'gt', '01:31'), {}, false],
    ['time without digits', condition('time', 'gte', 'abc'), {}, false],
    ['time with two colons', condition('time', 'gte', '1:2:3'), {}, false],
    ['time with an empty part', condition('time', 'gte', '1:'), {}, false],
    ['bt eq within 0.5 (194.6 vs 195)', condition('bt', 'eq', '195'), {}, true],
    ['bt eq exactly 0.5 apart', condition('bt', 'eq', '195'), { point: { bt: 194.5 } }, false],
    ['et lte', condition('et', 'lte', '230'), {}, true],
    ['bt_ror lt', condition('bt_ror', 'lt', '12'), {}, false],
    ['sensor from the first block that has it', condition('air', 'eq', '40'), {}, true],
    ['sensor from a later block', condition('burner', 'gte', '70'), {}, true],
    ['sensor missing from the blocks', condition('drum', 'gte', '0'), {}, false],
    ['no live point', condition('bt', 'gte', '0'), { point: null }, false],
    ['null reading never satisfies lte', condition('bt', 'lte', '100'), { point: { bt: null } }, false],
    ['null sensor never satisfies lt', condition('air', 'lt', '1'), { point: { dbBlocks: [{ parsed: { air: null } }] } }, false],
    ['NaN reading', condition('et', 'gte', '0'), { point: { et: NaN } }, false],
    ['empty target', condition('bt', 'gte', ''), {}, false],
    ['target that is no number', condition('bt', 'gte', '12abc'), {}, false],
    ['unknown operation', condition('bt', 'ne', '100'), {}, false],
    ['profile_event present, whatever the operation', condition('profile_event', 'lt', 'fc_start'), {}, true],
    ['profile_event absent', condition('profile_event', 'eq', 'tp'), {}, false],
  ])('%s', (_name, tested, overrides, expected) => {
    expect(evaluateCondition(tested, context(overrides))).toBe(expected);
  });
});

describe('parseTriggerTime', () => {
  it.each([
    ['1:30', 90],
    ['01:30', 90],
    ['90', 90],
    ['12.5', 12.5],
    ['', undefined],
    ['x:10', undefined],
  ])('%j → %s', (text, expected) => {
    expect(parseTriggerTime(text)).toBe(expected);
  });
});
