// Automatic detection of roast events from the recorded points.
//
// CHARGE: the reference temperature falls chargeDropDelta below its running
//   peak; the event sits at the peak, before the fall.
// TP: after CHARGE, tpRisingCount consecutive rises of the bean temperature
//   from its lowest value; the event sits at that lowest value.
// DRY, FC, SC: the reference temperature crosses the threshold upwards
//   between two consecutive points.
// DROP: after FC, the reference falls dropDropDelta below its post-crack peak.
//
// A point whose reference temperature is missing is skipped whole: it neither
// moves a peak nor counts as a fall. A missing bean temperature alone (ET the
// reference) skips only the TP search; a missing ET (no probe fitted) stops
// nothing. An event keeps a temperature that was missing at its point missing.

import { isReading, type RoastEvent, type RoastEventType } from './roastRecords';

export interface AutoDetectSwitches {
  charge: boolean;
  tp: boolean;
  drop: boolean;
  yellow: boolean;
  fc: boolean;
  sc: boolean;
}

export interface DetectionSettings {
  referenceTemp: 'bt' | 'et';
  chargeDropDelta: number;
  dropDropDelta: number;
  yellowTemp: number;
  fcTemp: number;
  scTemp: number;
  tpRisingCount: number;
  autoDetect: AutoDetectSwitches;
}

export const DEFAULT_DETECTION_SETTINGS: DetectionSettings = {
  referenceTemp: 'bt',
  chargeDropDelta: 7,
  dropDropDelta: 3,
  yellowTemp: 160,
  fcTemp: 195,
  scTemp: 225,
  tpRisingCount: 3,
  autoDetect: { charge: true, tp: true, drop: true, yellow: true, fc: true, sc: false },
};

export interface DetectionState {
  peakBt: number;
  peakBtTime: number;
  peakBtEt: number | undefined;
  minBtAfterCharge: number;
  minBtTime: number;
  minBtEt: number | undefined;
  risingCount: number;
  prevBt: number;
  peakBtAfterFc: number;
  peakBtAfterFcTime: number;
  peakBtAfterFcEt: number | undefined;
  prevRefTemp: number;
}

export function createDetectionState(): DetectionState {
  return {
    peakBt: -Infinity,
    peakBtTime: 0,
    peakBtEt: undefined,
    minBtAfterCharge: Infinity,
    minBtTime: 0,
    minBtEt: undefined,
    risingCount: 0,
    prevBt: -Infinity,
    peakBtAfterFc: -Infinity,
    peakBtAfterFcTime: 0,
    peakBtAfterFcEt: undefined,
    prevRefTemp: -Infinity,
  };
}

/** What detection needs of the event list. */
export interface EventLedger {
  hasEvent(type: RoastEventType): boolean;
  addEvent(event: RoastEvent): void;
}

export interface DetectionPoint {
  timestamp: number;
  bt: number | null;
  et: number | null;
}

export function detectEvents(
  state: DetectionState,
  point: DetectionPoint,
  settings: DetectionSettings,
  ledger: EventLedger,
  newId: () => string = () => crypto.randomUUID(),
): void {
  const { timestamp: t } = point;
  const ref = settings.referenceTemp === 'et' ? point.et : point.bt;
  if (!isReading(ref)) return;
  const bt = isReading(point.bt) ? point.bt : undefined;
  const et = isReading(point.et) ? point.et : undefined;
  const on = settings.autoDetect;
  const add = (type: RoastEventType, time: number, eventBt: number | undefined, eventEt: number | undefined) => {
    if (ledger.hasEvent(type)) return;
    const event: RoastEvent = { id: newId(), type, time, auto: true };
    if (eventBt !== undefined) event.bt = eventBt;
    if (eventEt !== undefined) event.et = eventEt;
    ledger.addEvent(event);
  };
  const crossed = (threshold: number) => state.prevRefTemp < threshold && threshold <= ref;

  if (state.prevRefTemp === -Infinity) {
    if (bt !== undefined) state.prevBt = bt;
    state.prevRefTemp = ref;
    state.peakBt = ref;
    state.peakBtTime = t;
    state.peakBtEt = et;
    return;
  }

  if (on.charge && !ledger.hasEvent('charge')) {
    // On a flat preheat the peak moves along the plateau: the beans go in where the fall begins.
    if (ref >= state.peakBt) {
      state.peakBt = ref;
      state.peakBtTime = t;
      state.peakBtEt = et;
    }
    if (state.peakBt - ref >= settings.chargeDropDelta) {
      add('charge', state.peakBtTime, state.peakBt, state.peakBtEt);
      state.minBtAfterCharge = bt ?? Infinity;
      state.minBtTime = t;
      state.minBtEt = et;
      state.risingCount = 0;
    }
  }

  if (on.tp && bt !== undefined && ledger.hasEvent('charge') && !ledger.hasEvent('tp')) {
    if (bt < state.minBtAfterCharge) {
      state.minBtAfterCharge = bt;
      state.minBtTime = t;
      state.minBtEt = et;
      state.risingCount = 0;
    } else if (bt > state.prevBt) {
      state.risingCount += 1;
    } else {
      state.risingCount = 0;
    }
    if (state.risingCount >= settings.tpRisingCount) add('tp', state.minBtTime, state.minBtAfterCharge, state.minBtEt);
  }

  if (on.yellow && ledger.hasEvent('tp') && !ledger.hasEvent('dry_end') && crossed(settings.yellowTemp)) {
    add('dry_end', t, bt, et);
  }

  if (on.fc && ledger.hasEvent('dry_end') && !ledger.hasEvent('fc_start') && crossed(settings.fcTemp)) {
    add('fc_start', t, bt, et);
    state.peakBtAfterFc = ref;
    state.peakBtAfterFcTime = t;
    state.peakBtAfterFcEt = et;
  }

  if (on.sc && ledger.hasEvent('fc_start') && !ledger.hasEvent('sc_start') && crossed(settings.scTemp)) {
    add('sc_start', t, bt, et);
  }

  if (on.drop && ledger.hasEvent('fc_start') && !ledger.hasEvent('drop')) {
    if (ref > state.peakBtAfterFc) {
      state.peakBtAfterFc = ref;
      state.peakBtAfterFcTime = t;
      state.peakBtAfterFcEt = et;
    }
    if (state.peakBtAfterFc - ref >= settings.dropDropDelta) {
      add('drop', state.peakBtAfterFcTime, state.peakBtAfterFc, state.peakBtAfterFcEt);
    }
  }

  if (bt !== undefined) state.prevBt = bt;
  state.prevRefTemp = ref;
}

/**
 * Forgets what a detector had seen, so an event the operator removed is found
 * again only from later points rather than re-added from the same peak at once.
 */
export function rearmDetector(state: DetectionState, type: RoastEventType): void {
  if (type === 'charge') {
    state.peakBt = -Infinity;
  } else if (type === 'tp') {
    state.minBtAfterCharge = Infinity;
    state.risingCount = 0;
  } else if (type === 'drop') {
    state.peakBtAfterFc = -Infinity;
  }
}
