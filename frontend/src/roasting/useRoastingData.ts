// The one place live readings enter the interface. Mounted once by the
// application root, whatever view is shown.

import { useEffect } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { roasterCommandMaps } from '../automation/roasterMaps';
import { onRoastingData } from '../bindings/events';
import { replayStop } from '../bindings/replay';
import { useConnectionStore } from '../stores/connectionStore';
import { useGeneralSettingsStore } from '../stores/generalSettingsStore';
import { useRoastingStore } from '../stores/roastingStore';
import { broadcastDataPoint } from '../handoff/liveChannel';
import { LivePointHandler } from './livePointHandler';
import type { RoastingDataPoint } from '../bindings/events';

function createHandler(): LivePointHandler {
  return new LivePointHandler({
    settings: () => {
      const s = useGeneralSettingsStore.getState();
      return {
        duplicateInterpolation: s.duplicateInterpolation,
        spikeFilterLevel: s.spikeFilterLevel,
        dischargeDetectionEnabled: s.dischargeDetectionEnabled,
        dischargeDetectionCountdown: s.dischargeDetectionCountdown,
      };
    },
    broadcastPoint: broadcastDataPoint,
    controlCommandMap: () => roasterCommandMaps(useConnectionStore.getState().activeRoaster)?.controlCommandMap ?? null,
    endReplay: () => {
      // A roaster that connects during a replay ends it rather than mixing its points in.
      replayStop().catch((error) => console.warn('[useRoastingData] replay_stop failed:', error));
      const roasting = useRoastingStore.getState();
      roasting.stopRoasting();
      roasting.setReplayState('idle');
    },
  });
}

export function useRoastingData() {
  useEffect(() => {
    const handler = createHandler();
    let ended = false;
    let unlisten: (() => void) | null = null;
    onRoastingData((point) => handler.handle(point as RoastingDataPoint)).then(
      (stop) => (ended ? stop() : (unlisten = stop)),
      () => {},
    );
    const unwatch = useConnectionStore.subscribe((state, previous) => {
      if (previous.status === 'connected' && (state.status === 'disconnected' || state.status === 'error')) handler.connectionLost();
    });
    return () => {
      ended = true;
      handler.dispose();
      unwatch();
      unlisten?.();
    };
  }, []);

  return useRoastingStore(
    useShallow((s) => ({ dataPoints: s.dataPoints, dataPointsVersion: s.dataPointsVersion, latestPoint: s.latestPoint })),
  );
}

/** Hosts the live-data hook without re-rendering anything on every point. */
export function LiveDataHost() {
  useRoastingData();
  return null;
}
