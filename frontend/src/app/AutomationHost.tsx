// Runs the setpoint scheduler and the trigger engine while the application
// is open, whatever view is shown. Renders nothing.

import i18next from 'i18next';
import { useEffect, useRef } from 'react';
import { useToast } from '../controls/ToastProvider';
import { useAutomationStore } from '../stores/automationStore';
import { useConnectionStore } from '../stores/connectionStore';
import { useEventStore } from '../stores/eventStore';
import { useRoastingStore } from '../stores/roastingStore';
import { executeCommand } from '../automation/executeCommand';
import { playNotification } from '../automation/notificationSound';
import { roasterCommandMaps } from '../automation/roasterMaps';
import { SCHEDULER_TICK_MS, SetpointScheduler, type ControlEventRecord } from '../automation/setpointScheduler';
import { TriggerEngine } from '../automation/triggerEngine';

function recordingTime(): number {
  const { dataPoints } = useRoastingStore.getState();
  return dataPoints.length > 0 ? dataPoints[dataPoints.length - 1].timestamp : 0;
}

function addControlEvent(event: ControlEventRecord): void {
  useRoastingStore.getState().addControlEvent(event);
}

export function AutomationHost() {
  const toast = useToast();
  const toastRef = useRef(toast);
  useEffect(() => {
    toastRef.current = toast;
  }, [toast]);

  useEffect(() => {
    const scheduler = new SetpointScheduler({
      view: () => {
        const roasting = useRoastingStore.getState();
        return {
          isRoasting: roasting.isRoasting,
          elapsedTime: roasting.elapsedTime,
          charged: useEventStore.getState().events.some((event) => event.type === 'charge'),
          controlMap: roasterCommandMaps(useConnectionStore.getState().activeRoaster)?.controlCommandMap,
          recordingTime: recordingTime(),
        };
      },
      execute: executeCommand,
      addControlEvent,
      notifyWriteFailed: (category, message) => toastRef.current(i18next.t('command:writeFailed', { category, message }), 'warning'),
      now: () => Date.now(),
    });
    const engine = new TriggerEngine({
      view: () => {
        const roasting = useRoastingStore.getState();
        return {
          isRoasting: roasting.isRoasting,
          elapsedTime: roasting.elapsedTime,
          latestPoint: roasting.latestPoint,
          events: useEventStore.getState().events,
          roaster: roasterCommandMaps(useConnectionStore.getState().activeRoaster),
          recordingTime: recordingTime(),
        };
      },
      execute: executeCommand,
      addControlEvent,
      playNotification,
      setTimer: (run, ms) => setTimeout(run, ms),
    });
    const timer = setInterval(() => {
      scheduler.tick();
      engine.tick();
    }, SCHEDULER_TICK_MS);

    // Start and end of a recording switch both engines in the same change, so
    // no tick can write after Stop.
    const unsubscribeRoasting = useRoastingStore.subscribe((state, previous) => {
      // A replay taken back: what the engines recorded after the cut is gone, and they do it again.
      if (state.replayCut !== previous.replayCut && state.replayCut) {
        scheduler.rewind(state.replayCut.time);
        engine.rewind(state.replayCut.time);
      }
      if (state.isRoasting === previous.isRoasting) return;
      const automation = useAutomationStore.getState();
      if (state.isRoasting) {
        if (!automation.loadedProfile) return;
        automation.resetFiredTriggers();
        automation.setSchedulerActive(true);
        automation.setEngineActive(true);
      } else {
        automation.setSchedulerActive(false);
        automation.setEngineActive(false);
      }
    });
    const unsubscribeConnection = useConnectionStore.subscribe((state, previous) => {
      if (state.status === 'connected' && previous.status !== 'connected') scheduler.resendAfterReconnect();
    });
    return () => {
      clearInterval(timer);
      unsubscribeRoasting();
      unsubscribeConnection();
    };
  }, []);

  return null;
}
