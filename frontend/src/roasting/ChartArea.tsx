// The chart's area: measures itself and gives the chart its height; the
// reference panel at the top left and the drawer's button at the top right.

import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { roasterCommandMaps } from '../automation/roasterMaps';
import { useConnectionStore } from '../stores/connectionStore';
import { splitLayout } from './chartAxes';
import { ReferenceCurvePanel } from './ReferenceCurvePanel';
import { RoastChart } from './RoastChart';
import { useChartSettings } from './useChartSettings';

const MIN_HEIGHT = 200;
const AXIS_ROOM = 40;

export function useSplitChartLayout() {
  const { appearance } = useChartSettings();
  const roaster = useConnectionStore((s) => s.activeRoaster);
  return useMemo(() => {
    const map = roasterCommandMaps(roaster)?.controlCommandMap ?? null;
    return { splitChart: appearance.splitChart, ...splitLayout(map?.commands, appearance.splitChart), controlCommandMap: map };
  }, [roaster, appearance.splitChart]);
}

export interface ChartAreaProps {
  visibility: boolean[];
  onOpenDrawer: () => void;
}

export function ChartArea({ visibility, onOpenDrawer }: ChartAreaProps) {
  const { t } = useTranslation();
  const ref = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(0);
  const { splitChart, mainOnly } = useSplitChartLayout();

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const observer = new ResizeObserver(() => setHeight(Math.floor(el.clientHeight)));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  return (
    <div ref={ref} className="relative flex min-h-0 flex-1 basis-0 overflow-hidden rounded-lg border border-border bg-surface pt-1">
      <ReferenceCurvePanel />
      <button
        type="button"
        title={t('roasting:live.controlsLegend')}
        aria-label={t('roasting:live.controlsLegend')}
        className="absolute top-2 right-14 z-10 flex h-7 w-7 items-center justify-center rounded-md border border-border bg-surface text-lg leading-none text-text-primary hover:bg-surface-hover"
        onClick={onOpenDrawer}
      >
        <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
          <path d="M7 2v10M2 7h10" stroke="currentColor" strokeWidth="1.6" />
        </svg>
      </button>
      {height > 0 && (
        <RoastChart height={Math.max(MIN_HEIGHT, height - AXIS_ROOM)} visibility={visibility} hideControlSeries={splitChart} mainOnly={mainOnly} />
      )}
    </div>
  );
}
