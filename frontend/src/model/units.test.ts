import { describe, expect, it } from 'vitest';
import { displayToGrams, displayToKilograms, formatTemperature, fromDisplayTemp, gramsToDisplay, kilogramsToDisplay, toDisplayDelta, toDisplayTemp } from './units';

describe('display units', () => {
  it.each([
    [100, 'celsius', 100],
    [100, 'fahrenheit', 212],
    [-40, 'fahrenheit', -40],
  ] as const)('%s °C shows as %s %s', (c, unit, shown) => {
    expect(toDisplayTemp(c, unit)).toBeCloseTo(shown);
    expect(fromDisplayTemp(shown, unit)).toBeCloseTo(c);
  });

  it('scales differences without the offset and converts weights both ways', () => {
    expect(toDisplayDelta(10, 'fahrenheit')).toBe(18);
    expect(gramsToDisplay(1200, 'kg')).toBe(1.2);
    expect(displayToGrams(1, 'lb')).toBeCloseTo(453.59237);
    expect(gramsToDisplay(displayToGrams(2.5, 'lb'), 'lb')).toBeCloseTo(2.5);
    expect(kilogramsToDisplay(1.2, 'kg')).toBe(1.2);
    expect(kilogramsToDisplay(0.45359237, 'lb')).toBeCloseTo(1, 12);
    expect(displayToKilograms(2.5, 'lb')).toBeCloseTo(1.133980925, 12);
  });

  it('formats a missing temperature as "-"', () => {
    expect(formatTemperature(null, 'celsius')).toBe('-');
    expect(formatTemperature(200.4, 'fahrenheit', 1)).toBe('392.7°F');
  });
});
