// Display units. Values are kept in °C, °C per minute, grams (sessions) and
// kilograms (profiles); only what the operator sees and types is converted.

export type TemperatureUnit = 'celsius' | 'fahrenheit';
export type WeightUnit = 'kg' | 'lb';

export const GRAMS_PER_POUND = 453.59237;

export const toDisplayTemp = (celsius: number, unit: TemperatureUnit) => (unit === 'fahrenheit' ? (celsius * 9) / 5 + 32 : celsius);
export const fromDisplayTemp = (value: number, unit: TemperatureUnit) => (unit === 'fahrenheit' ? ((value - 32) * 5) / 9 : value);
/** Differences (rates of rise, deltas) scale without the offset. */
export const toDisplayDelta = (celsius: number, unit: TemperatureUnit) => (unit === 'fahrenheit' ? (celsius * 9) / 5 : celsius);
export const temperatureSymbol = (unit: TemperatureUnit) => (unit === 'fahrenheit' ? '°F' : '°C');

export const gramsToDisplay = (grams: number, unit: WeightUnit) => (unit === 'lb' ? grams / GRAMS_PER_POUND : grams / 1000);
export const displayToGrams = (value: number, unit: WeightUnit) => (unit === 'lb' ? value * GRAMS_PER_POUND : value * 1000);
export const kilogramsToDisplay = (kg: number, unit: WeightUnit) => (unit === 'lb' ? (kg * 1000) / GRAMS_PER_POUND : kg);
export const displayToKilograms = (value: number, unit: WeightUnit) => (unit === 'lb' ? (value * GRAMS_PER_POUND) / 1000 : value);

/** "212°C" with the given decimals, or "-" for a missing value. */
export function formatTemperature(celsius: number | null | undefined, unit: TemperatureUnit, decimals = 0): string {
  if (typeof celsius !== 'number' || !Number.isFinite(celsius)) return '-';
  return `${toDisplayTemp(celsius, unit).toFixed(decimals)}${temperatureSymbol(unit)}`;
}
