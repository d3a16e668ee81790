// The chart settings the live screen draws with.

import { useShallow } from 'zustand/react/shallow';
import { chartSettingsOf, useChartSettingsStore, type ChartSettings } from '../stores/chartSettingsStore';

export function useChartSettings(): ChartSettings {
  return useChartSettingsStore(useShallow(chartSettingsOf));
}
