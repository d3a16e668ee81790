// The chart settings the live screen draws with: the defaults until the
// settings store that the chart-settings screen edits is in place.

import { DEFAULT_CHART_SETTINGS, type ChartSettings } from './chartConfig';

export function useChartSettings(): ChartSettings {
  return DEFAULT_CHART_SETTINGS;
}
