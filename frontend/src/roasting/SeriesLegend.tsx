// The chart's series switches, named after the roaster's own sensors.

import { useTranslation } from 'react-i18next';
import { useConnectionStore } from '../stores/connectionStore';
import { DEFAULT_SERIES_VISIBILITY, type ColorKey } from '../model/chartConfig';
import { useChartSettings } from './useChartSettings';

interface LegendItem {
  index: number;
  sensor: string;
  derived?: boolean;
  labelKey: string;
  color: ColorKey;
}

const ITEMS: LegendItem[] = [
  { index: 0, sensor: 'et', labelKey: 'roasting:legend.air', color: 'air' },
  { index: 1, sensor: 'bt', labelKey: 'roasting:legend.beans', color: 'beans' },
  { index: 2, sensor: 'exhaustSetpoint', labelKey: 'roasting:legend.airSetpoint', color: 'airSetpoint' },
  { index: 3, sensor: 'power', labelKey: 'roasting:legend.power', color: 'power' },
  { index: 4, sensor: 'burnerSetpoint', labelKey: 'roasting:legend.powerSetpoint', color: 'powerSetpoint' },
  { index: 5, sensor: 'drumSpeed', labelKey: 'roasting:legend.speed', color: 'speed' },
  { index: 6, sensor: 'pressure', labelKey: 'roasting:legend.pressure', color: 'pressure' },
  { index: 7, sensor: 'pressureSetpoint', labelKey: 'roasting:legend.pressureSetpoint', color: 'pressureSetpoint' },
  { index: 8, sensor: 'bt', derived: true, labelKey: 'roasting:legend.ror', color: 'ror' },
  { index: 9, sensor: 'et', derived: true, labelKey: 'roasting:legend.calculatedAirRor', color: 'airRor' },
];

type Sensors = Record<string, { name?: string; enabled?: boolean }>;

function sensorsOf(roaster: { registerMap?: unknown } | null): Sensors | null {
  let map = roaster?.registerMap;
  if (typeof map === 'string') {
    try {
      map = JSON.parse(map);
    } catch {
      return null;
    }
  }
  const sensors = (map as { sensors?: Sensors } | null | undefined)?.sensors;
  return sensors && typeof sensors === 'object' && Object.keys(sensors).length > 0 ? sensors : null;
}

export interface SeriesLegendProps {
  visibility: boolean[];
  onToggle: (index: number) => void;
  onToggleAll: (on: boolean) => void;
}

export function SeriesLegend({ visibility, onToggle, onToggleAll }: SeriesLegendProps) {
  const { t } = useTranslation();
  const { colors } = useChartSettings();
  const sensors = sensorsOf(useConnectionStore((s) => s.activeRoaster));
  if (!sensors) return <p className="p-3 text-center text-sm text-text-muted">{t('roasting:connectionNone')}</p>;

  const items = ITEMS.filter((item) => sensors[item.sensor]?.enabled !== false);
  const on = (i: number) => visibility[i] ?? DEFAULT_SERIES_VISIBILITY[i];
  const allOn = items.every((item) => on(item.index));

  return (
    <div className="flex flex-col gap-1 p-2 text-sm">
      <label className="flex items-center gap-2 border-b border-border pb-1 font-semibold text-text-primary">
        <input type="checkbox" checked={allOn} onChange={(e) => onToggleAll(e.target.checked)} />
        {t('roasting:sidebar.toggleAll')}
      </label>
      {items.map((item) => {
        const label = !item.derived && sensors[item.sensor]?.name ? String(sensors[item.sensor].name) : t(item.labelKey);
        return (
          <label key={item.index} className="flex items-center gap-2 text-text-secondary">
            <input type="checkbox" checked={on(item.index)} onChange={() => onToggle(item.index)} />
            <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: colors[item.color] ?? '#888' }} />
            <span className="truncate">{label}</span>
          </label>
        );
      })}
    </div>
  );
}
