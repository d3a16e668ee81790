// The live roasting screen: status line and record button on top; chart,
// event bar, side panel and gauges below.

import { useCallback, useState } from 'react';
import { selectProfileForRoast } from '../profiles/profileLoading';
import { useRoastingStore } from '../stores/roastingStore';
import { ChartArea } from './ChartArea';
import { DEFAULT_SERIES_VISIBILITY } from './chartConfig';
import { ConnectionStatusLine } from './ConnectionStatusLine';
import { CountdownOverlay } from './CountdownOverlay';
import { EventBar } from './EventBar';
import { GaugePanel } from './GaugePanel';
import { RecordButton } from './RecordButton';
import { RoastingDrawer } from './RoastingDrawer';
import { RoastingSidePanel } from './RoastingSidePanel';
import { useLogData } from './useLogData';
import { useRecordControls } from './useRecordControls';

export function RoastingPage() {
  const { handleRecordStart, handleRecordStop } = useRecordControls();
  const [logData, setLogData] = useLogData();
  const [visibility, setVisibility] = useState<boolean[]>(DEFAULT_SERIES_VISIBILITY);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const canSave = useRoastingStore((s) => s.isRoasting || (s.currentSession !== null && s.dataPoints.length > 0 && s.currentSession.saved !== true));

  const toggleOne = useCallback((index: number) => setVisibility((v) => v.map((on, i) => (i === index ? !on : on))), []);
  const toggleAll = useCallback((on: boolean) => setVisibility((v) => v.map(() => on)), []);
  const closeDrawer = useCallback(() => setDrawerOpen(false), []);

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-2 p-3" data-testid="roasting-page">
      <CountdownOverlay />
      <RoastingDrawer open={drawerOpen} onClose={closeDrawer} visibility={visibility} onToggle={toggleOne} onToggleAll={toggleAll} />
      <div className="flex shrink-0 items-center gap-2">
        <ConnectionStatusLine />
        <RecordButton onStart={handleRecordStart} onStop={handleRecordStop} />
      </div>
      {/* A zero basis: the row takes the height left, never its content's. */}
      <div className="flex min-h-0 flex-1 basis-0 gap-2">
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          <ChartArea visibility={visibility} onOpenDrawer={() => setDrawerOpen(true)} />
          <EventBar />
        </div>
        <RoastingSidePanel
          logData={logData}
          onLogDataChange={setLogData}
          onSave={() => {}}
          canSave={canSave}
          onProfileSelect={(id) => void selectProfileForRoast(id)}
        />
        <div className="scrollbar-hidden w-64 shrink-0 overflow-y-auto">
          <GaugePanel onCountdownComplete={handleRecordStart} />
        </div>
      </div>
    </div>
  );
}
