import { describe, expect, it } from 'vitest';
import { parseJsonList, parseJsonValue } from './json';

describe('parseJsonList', () => {
  const list = [[0, 150.5], [1, 149]];
  it.each([
    ['a list as it is', list, list],
    ['the JSON text of a list', JSON.stringify(list), list],
    ['a doubly encoded list', JSON.stringify(JSON.stringify(list)), list],
    ['a number', 5, []],
    ['null', null, []],
    ['text holding an object', '{"a":1}', []],
    ['text holding a number', '7', []],
  ])('reads %s', (_case, value, expected) => {
    expect(parseJsonList(value)).toEqual(expected);
  });

  it('raises invalid JSON text to the caller', () => {
    expect(() => parseJsonList('[1,')).toThrow(SyntaxError);
  });
});

describe('parseJsonValue', () => {
  const object = { min: 30, max: 160, color: '#4ade80' };
  it.each([
    ['an object as it is', object, object],
    ['the JSON text of an object', JSON.stringify(object), object],
    ['a doubly encoded object', JSON.stringify(JSON.stringify(object)), object],
    ['a number', 3, 3],
    ['null', null, null],
  ])('reads %s', (_case, value, expected) => {
    expect(parseJsonValue(value)).toEqual(expected);
  });

  it('raises invalid JSON text to the caller', () => {
    expect(() => parseJsonValue('{oops')).toThrow(SyntaxError);
  });
});
