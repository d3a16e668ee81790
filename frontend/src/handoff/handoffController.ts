// The live hand-over between two devices of one account. The sender offers its
// running recording and sends it once a receiver listens; the receiver polls
// for offers while it records nothing itself. Every message is taken only in
// the state that expects it and only after its payload passed the checks.
import { create } from 'zustand';
import {
  chunkRecording,
  HandoffReceiveBuffer,
  parseControlEvent,
  parseHandoffAck,
  parseHandoffChunk,
  parseHandoffContext,
  parseHandoffPoint,
  parseRoastEvent,
  sendProgress,
  type HandoffContext,
} from '../cloud/handoffMessages';
import { withTimeout } from '../bindings/withTimeout';
import { useAutomationStore } from '../stores/automationStore';
import { useConnectionStore } from '../stores/connectionStore';
import { detectRoastEvents, useEventStore } from '../stores/eventStore';
import type { ProfileRecord } from '../model/profileRecord';
import { useProfileStore } from '../stores/profileStore';
import { useReferenceCurveStore } from '../stores/referenceCurveStore';
import { useRoastingStore } from '../stores/roastingStore';
import type { RecordedPoint } from '../model/roastRecords';
import { closeChannel, isChannelOpen, openChannel, sendBroadcast } from './liveChannel';
import { createLiveSession, deviceKind, findOpenLiveSession, getLiveSessionStatus, setLiveSessionStatus } from './liveSessions';

export const SENDER_POLL_MS = 2_000;
export const SENDER_TIMEOUT_MS = 30_000;
export const RECEIVER_POLL_MS = 5_000;
// A refused join is retried by the client for ever; the receiver stops waiting
// after this and tries again with the next poll.
export const RECEIVER_SUBSCRIBE_TIMEOUT_MS = 10_000;

/** A received offer waiting for the operator's answer. */
export const useHandoffRequestStore = create<{ pendingContext: HandoffContext | null }>()(() => ({ pendingContext: null }));

const roasting = () => useRoastingStore.getState();
const pendingContext = () => useHandoffRequestStore.getState().pendingContext;
const setPendingContext = (context: HandoffContext | null) => useHandoffRequestStore.setState({ pendingContext: context });

// ---- Sender ----

let senderSession: string | null = null;
let senderPoll: ReturnType<typeof setInterval> | null = null;
let senderTimeout: ReturnType<typeof setTimeout> | null = null;
let senderPollBusy = false;

function stopSenderTimers(): void {
  if (senderPoll !== null) clearInterval(senderPoll);
  if (senderTimeout !== null) clearTimeout(senderTimeout);
  senderPoll = null;
  senderTimeout = null;
}

function endSender(): void {
  stopSenderTimers();
  closeChannel();
  senderSession = null;
  roasting().resetHandoff();
}

function buildContext(device: string) {
  const r = roasting();
  const roaster = useConnectionStore.getState().activeRoaster;
  return {
    session: r.currentSession,
    // The roasting screen's profile choice lives in the automation store.
    profile: useProfileStore.getState().selectedProfile ?? (useAutomationStore.getState().loadedProfile as ProfileRecord | null),
    referenceCurve: useReferenceCurveStore.getState().referenceCurve,
    roaster: roaster ? { id: roaster.id, model: roaster.model } : null,
    eventSettings: useEventStore.getState().settings,
    dataOffset: r.dataOffset,
    elapsedTime: r.elapsedTime,
    firstCrackTime: r.firstCrackTime,
    sourceDevice: device,
  };
}

function onAck(payload: unknown): void {
  const ack = parseHandoffAck(payload);
  if (!ack || roasting().handoff.mode !== 'waiting') return;
  console.log('[handoff:sender] received ack:', ack.accepted);
  stopSenderTimers();
  if (ack.accepted) roasting().setHandoffMode('monitoring');
  else endSender();
}

async function sendRecording(sessionId: string, context: ReturnType<typeof buildContext>): Promise<void> {
  console.log('[handoff:sender] receiver ready — sending context + data');
  const r = roasting();
  const points = [...r.dataPoints];
  const chunks = chunkRecording(points, useEventStore.getState().events, r.controlEvents);
  console.log('[handoff:sender] sending data, points:', points.length);
  try {
    await sendBroadcast('handoff_context', context);
    for (const chunk of chunks) {
      if (senderSession !== sessionId) return;
      await sendBroadcast('handoff_data', chunk);
      roasting().setSendProgress(sendProgress(chunk.chunkIndex, chunk.totalChunks));
    }
    console.log('[handoff:sender] data sent successfully');
  } catch (error) {
    console.log('[handoff:sender] send failed:', error);
  }
}

async function pollSender(sessionId: string, device: string): Promise<void> {
  if (senderSession !== sessionId || roasting().handoff.mode !== 'waiting') {
    if (senderPoll !== null) clearInterval(senderPoll);
    senderPoll = null;
    return;
  }
  if (senderPollBusy) return;
  senderPollBusy = true;
  try {
    const status = await getLiveSessionStatus(sessionId);
    console.log('[handoff:sender] poll DB status:', status);
    if (status !== 'handoff_pending' || senderSession !== sessionId || roasting().handoff.mode !== 'waiting') return;
    if (senderPoll !== null) clearInterval(senderPoll);
    senderPoll = null;
    // Built now, with the points: the receiver's clock and offset must match what it is sent.
    await sendRecording(sessionId, buildContext(device));
  } finally {
    senderPollBusy = false;
  }
}

export async function initiateHandoff(): Promise<void> {
  const session = roasting().currentSession;
  if (!session || roasting().handoff.mode !== 'normal') return;
  const sessionId = session.id;
  console.log('[handoff:sender] initiating, sessionId:', sessionId);
  roasting().setHandoffMode('sending');
  senderSession = sessionId;
  const device = deviceKind();
  try {
    await createLiveSession(sessionId, device);
    console.log('[handoff:sender] DB live session created');
  } catch (error) {
    console.log('[handoff:sender] DB create failed, updating status:', error);
    try {
      await setLiveSessionStatus(sessionId, 'handoff_pending');
    } catch (fallbackError) {
      // Nobody can find the offer: back to plain recording rather than a stuck "sending".
      console.warn('[handoff:sender] status update failed, giving up:', fallbackError);
      if (senderSession === sessionId) endSender();
      return;
    }
  }
  if (senderSession !== sessionId || roasting().handoff.mode !== 'sending') return;
  roasting().setHandoffChannel(sessionId);
  openChannel(sessionId, { handoff_ack: onAck }, '[handoff:sender] channel status:').catch(() => {
    // A dropped subscription is waited out by the time-out.
  });
  console.log('[handoff:sender] entering waiting mode');
  roasting().setHandoffMode('waiting');
  senderTimeout = setTimeout(() => {
    if (senderSession !== sessionId) return;
    console.log('[handoff:sender] timeout — resetting');
    setLiveSessionStatus(sessionId, 'completed').catch(() => {});
    endSender();
  }, SENDER_TIMEOUT_MS);
  senderPoll = setInterval(() => void pollSender(sessionId, device), SENDER_POLL_MS);
}

export function cancelHandoff(): void {
  const sessionId = senderSession ?? roasting().currentSession?.id;
  if (sessionId) setLiveSessionStatus(sessionId, 'active').catch(() => {});
  endSender();
}

/** The recording was saved: the offer is over and this device records normally again. */
export function finishHandoffOnSave(): void {
  const mode = roasting().handoff.mode;
  if (mode === 'normal') return;
  const sessionId = roasting().handoff.channelId;
  if (sessionId) setLiveSessionStatus(sessionId, 'completed').catch(() => {});
  if (isChannelOpen()) closeChannel();
  stopSenderTimers();
  senderSession = null;
  listeningSession = null;
  receiveBuffer.clear();
  roasting().resetHandoff();
}

// ---- Receiver ----

let receiverUsers = 0;
let receiverTimer: ReturnType<typeof setInterval> | null = null;
let receiverQuiet = false;
let receiverBusy = false;
let listeningSession: string | null = null;
const receiveBuffer = new HandoffReceiveBuffer();

// Roast clock of a taken-over point, kept as the recording device keeps it.
function elapsedAt(point: RecordedPoint): number | undefined {
  if (point.timestamp < 0) return undefined;
  const charge = useEventStore.getState().getEvent('charge');
  return Math.floor(point.timestamp - (charge?.time ?? 0));
}

function forgetListening(): void {
  if (listeningSession !== null) closeChannel();
  listeningSession = null;
  receiveBuffer.clear();
  setPendingContext(null);
}

const receiverHandlers = {
  handoff_context(payload: unknown) {
    if (listeningSession === null || pendingContext() || roasting().handoff.mode !== 'normal') return;
    const context = parseHandoffContext(payload);
    if (!context) return console.warn('[handoff:receiver] malformed context dropped');
    console.log('[handoff:receiver] received context:', context.session.id);
    setPendingContext(context);
  },
  handoff_data(payload: unknown) {
    if (listeningSession === null || roasting().handoff.mode !== 'normal') return;
    const chunk = parseHandoffChunk(payload);
    if (chunk) receiveBuffer.accept(chunk);
  },
  data_point(payload: unknown) {
    const point = parseHandoffPoint(payload);
    if (!point) return;
    if (roasting().handoff.mode === 'receiving') {
      // This device now records the roast: its clock and event detection follow the points.
      roasting().addDataPoint(point, elapsedAt(point));
      detectRoastEvents(point);
    } else if (listeningSession !== null && roasting().handoff.mode === 'normal') receiveBuffer.acceptLivePoint(point);
  },
  roast_event(payload: unknown) {
    if (roasting().handoff.mode !== 'receiving') return;
    const event = parseRoastEvent(payload);
    if (event) useEventStore.getState().addEvent(event);
  },
  control_change(payload: unknown) {
    if (roasting().handoff.mode !== 'receiving') return;
    const event = parseControlEvent(payload);
    if (event) roasting().addControlEvent(event);
  },
};

async function pollReceiver(): Promise<void> {
  if (receiverUsers === 0 || receiverQuiet || receiverBusy) return;
  receiverBusy = true;
  try {
    if (listeningSession !== null) {
      // Also while a request is on screen: a sender that timed out or cancelled
      // sends nothing more, so its request must not stay open to be accepted.
      const status = await getLiveSessionStatus(listeningSession);
      if (status === 'handoff_pending' || roasting().handoff.mode !== 'normal') return;
      console.log('[handoff:receiver] session invalidated, status:', status, '— re-polling');
      forgetListening();
    }
    let found;
    try {
      found = await findOpenLiveSession();
    } catch (error) {
      console.warn('[handoff:receiver] poll failed:', error);
      return;
    }
    console.log('[handoff:receiver] poll result:', found);
    if (!found || receiverUsers === 0) return;
    const sessionId = found.sessionId;
    listeningSession = sessionId;
    console.log('[handoff:receiver] subscribing to channel:', sessionId);
    try {
      await withTimeout(
        openChannel(sessionId, receiverHandlers, '[live-sync] subscribe status:'),
        RECEIVER_SUBSCRIBE_TIMEOUT_MS,
        `[handoff:receiver] subscription to ${sessionId}`,
      );
    } catch (error) {
      console.warn('[handoff:receiver] channel not subscribed, giving up on this offer:', error instanceof Error ? error.message : String(error));
      if (listeningSession === sessionId) forgetListening();
      return;
    }
    if (listeningSession !== sessionId) return;
    console.log('[handoff:receiver] channel SUBSCRIBED, updating DB status to handoff_pending');
    await setLiveSessionStatus(sessionId, 'handoff_pending').catch((error) => console.warn('[handoff:receiver] status update failed:', error));
  } finally {
    receiverBusy = false;
  }
}

/**
 * Keeps the receiver poll running while at least one screen asks for it, so
 * there is one poll per application; the returned function gives it back.
 */
export function retainReceiverPolling(isLoggedIn: boolean, isRoasting: boolean): () => void {
  receiverUsers += 1;
  if (receiverUsers === 1) {
    console.log('[handoff:receiver] polling started, isLoggedIn:', isLoggedIn, 'isRoasting:', isRoasting);
    receiverQuiet = false;
    void pollReceiver();
    receiverTimer = setInterval(() => void pollReceiver(), RECEIVER_POLL_MS);
  }
  return () => {
    receiverUsers -= 1;
    if (receiverUsers > 0) return;
    if (receiverTimer !== null) clearInterval(receiverTimer);
    receiverTimer = null;
    // An accepted roast keeps its channel; an unanswered offer is dropped.
    if (roasting().handoff.mode !== 'receiving') forgetListening();
  };
}

export function acceptHandoff(): void {
  const context = pendingContext();
  const sessionId = listeningSession;
  if (!context || sessionId === null) return;
  const buffered = receiveBuffer.contents();
  const r = roasting();
  // Set first: from here on this device's own roaster points stay out of the recording.
  r.setHandoffMode('receiving');
  r.startRoasting(context.session);
  if (context.dataOffset !== null) r.setDataOffset(context.dataOffset);
  for (const point of buffered.dataPoints) r.addDataPoint(point);
  const events = useEventStore.getState();
  for (const event of buffered.events) events.addEvent(event);
  for (const event of buffered.controlEvents) r.addControlEvent(event);
  if (context.profile) useProfileStore.getState().selectProfile(context.profile);
  if (context.referenceCurve) useReferenceCurveStore.getState().loadCurve(context.referenceCurve);
  const last = buffered.dataPoints[buffered.dataPoints.length - 1];
  const lastElapsed = last ? elapsedAt(last) : undefined;
  r.setElapsedTime(lastElapsed === undefined ? context.elapsedTime : Math.max(context.elapsedTime, lastElapsed));
  if (context.firstCrackTime !== null) r.markFirstCrack();
  useEventStore.setState({ settings: context.eventSettings });
  sendBroadcast('handoff_ack', { accepted: true }).catch((error) => console.warn('[handoff:receiver] ack send failed:', error));
  setLiveSessionStatus(sessionId, 'handed_off').catch((error) => console.warn('[handoff:receiver] status update failed:', error));
  receiveBuffer.clear();
  setPendingContext(null);
}

export function rejectHandoff(): void {
  if (!pendingContext()) return;
  sendBroadcast('handoff_ack', { accepted: false }).catch(() => {});
  receiverQuiet = true;
  forgetListening();
}
