// The live roasting screen: status line and record button on top; chart,
// event bar, side panel and gauges below.

import { useCallback, useState } from 'react';
import { ReplayControl } from '../batch/ReplayControl';
import { SaveSessionDialog } from '../batch/SaveSessionDialog';
import { HandoffButton, MonitoringBanner } from '../handoff/HandoffButton';
import { selectProfileForRoast } from '../profiles/profileLoading';
import { useAutomationStore } from '../stores/automationStore';
import { useConnectionStore } from '../stores/connectionStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { useRoastingStore } from '../stores/roastingStore';
import { ChartArea } from './ChartArea';
import { DEFAULT_SERIES_VISIBILITY } from '../model/chartConfig';
import { ConnectionStatusLine } from './ConnectionStatusLine';
import { ControlChartArea } from './ControlChartArea';
import { CountdownOverlay } from './CountdownOverlay';
import { EventBar } from './EventBar';
import { GaugePanel } from './GaugePanel';
import { RecordButton } from './RecordButton';
import { RoastingDrawer } from './RoastingDrawer';
import { RoastingSidePanel } from './RoastingSidePanel';
import { useLogData } from './useLogData';
import { useRoastingPage } from './useRoastingPage';

export function RoastingPage() {
  const { handleRecordStart, handleRecordStop, handleSave, handleDiscard, handleSaveLog, dialog, saving } = useRoastingPage();
  const { weightUnit, temperatureUnit, replayEnabled } = useGeneralSettingsStore();
  const connectionStatus = useConnectionStore((s) => s.status);
  const roasterModel = useConnectionStore((s) => s.activeRoaster?.model);
  const profile = useAutomationStore((s) => s.loadedProfile);
  // Only the save dialog shows the roast clock: the page does not re-render with it otherwise.
  const elapsedTime = useRoastingStore((s) => (dialog ? s.elapsedTime : 0));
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
        <HandoffButton />
        <RecordButton onStart={handleRecordStart} onStop={handleRecordStop} />
      </div>
      <MonitoringBanner />
      {/* A zero basis: the row takes the height left, never its content's. */}
      <div className="flex min-h-0 flex-1 basis-0 gap-2">
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          <ChartArea visibility={visibility} onOpenDrawer={() => setDrawerOpen(true)} />
          <ControlChartArea />
          <EventBar />
          {replayEnabled && connectionStatus !== 'connected' && <ReplayControl />}
        </div>
        <RoastingSidePanel
          logData={logData}
          onLogDataChange={setLogData}
          onSave={() => void handleSaveLog(logData)}
          canSave={canSave}
          onProfileSelect={(id) => void selectProfileForRoast(id)}
        />
        <div className="scrollbar-hidden w-64 shrink-0 overflow-y-auto">
          <GaugePanel onCountdownComplete={handleRecordStart} />
        </div>
      </div>
      {dialog && (
        <SaveSessionDialog
          defaultName={dialog.name}
          points={dialog.recording.points}
          events={dialog.recording.events}
          sessionChargeWeight={dialog.recording.session.chargeWeight}
          sessionChargeTemp={dialog.recording.session.chargeTemp}
          profileStartKg={typeof profile?.startWeight === 'number' ? profile.startWeight : undefined}
          profileEndKg={typeof profile?.endWeight === 'number' ? profile.endWeight : undefined}
          roasterModel={roasterModel}
          operator={dialog.recording.session.operator}
          elapsedTime={elapsedTime}
          weightUnit={weightUnit}
          temperatureUnit={temperatureUnit}
          saving={saving}
          error={dialog.error}
          onSave={(values) => void handleSave(values)}
          onDiscard={() => void handleDiscard()}
        />
      )}
    </div>
  );
}
