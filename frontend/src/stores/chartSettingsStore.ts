import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { DEFAULT_CHART_COLORS, type AxisSetting, type ChartAppearance, type ChartColors, type ColorKey } from '../model/chartConfig';
import { PERSIST_VERSION, persistedStorage } from './persistedStorage';

/** Time axis bounds and step as minutes:seconds texts. */
export interface TimeAxisSetting {
  min: string;
  max: string;
  step: string;
}

export interface ChartSettings {
  timeAxis: TimeAxisSetting;
  measurementAxis: AxisSetting;
  rorAxis: AxisSetting;
  appearance: ChartAppearance;
  colors: ChartColors;
}

export const DEFAULT_CHART_SETTINGS: ChartSettings = {
  timeAxis: { min: '00:00', max: '16:00', step: '01:00' },
  measurementAxis: { min: 0, max: 280, step: 20 },
  rorAxis: { min: 0, max: 30, step: 5 },
  appearance: {
    lineWidth: 2,
    colorGradients: true,
    roastphaseBar: true,
    roastphaseBarText: true,
    phaseBackground: false,
    splitChart: false,
  },
  colors: DEFAULT_CHART_COLORS,
};

export interface ChartSettingsState extends ChartSettings {
  setTimeAxis(partial: Partial<TimeAxisSetting>): void;
  setMeasurementAxis(partial: Partial<AxisSetting>): void;
  setRorAxis(partial: Partial<AxisSetting>): void;
  setAppearance(partial: Partial<ChartAppearance>): void;
  setColor(key: ColorKey, value: string): void;
  resetColors(): void;
}

export const CHART_SETTINGS_KEY = 'brimvale-chart-settings';

export const useChartSettingsStore = create<ChartSettingsState>()(
  persist(
    (set) => ({
      ...DEFAULT_CHART_SETTINGS,
      setTimeAxis: (partial) => set((s) => ({ timeAxis: { ...s.timeAxis, ...partial } })),
      setMeasurementAxis: (partial) => set((s) => ({ measurementAxis: { ...s.measurementAxis, ...partial } })),
      setRorAxis: (partial) => set((s) => ({ rorAxis: { ...s.rorAxis, ...partial } })),
      setAppearance: (partial) => set((s) => ({ appearance: { ...s.appearance, ...partial } })),
      setColor: (key, value) => set((s) => ({ colors: { ...s.colors, [key]: value } })),
      resetColors: () => set({ colors: DEFAULT_CHART_COLORS }),
    }),
    {
      name: CHART_SETTINGS_KEY,
      version: PERSIST_VERSION,
      storage: persistedStorage,
      partialize: ({ timeAxis, measurementAxis, rorAxis, appearance, colors }) => ({
        timeAxis,
        measurementAxis,
        rorAxis,
        appearance,
        colors,
      }),
    },
  ),
);

/** The chart settings as they stand, without the operations. */
export function chartSettingsOf(state: ChartSettingsState): ChartSettings {
  const { timeAxis, measurementAxis, rorAxis, appearance, colors } = state;
  return { timeAxis, measurementAxis, rorAxis, appearance, colors };
}
