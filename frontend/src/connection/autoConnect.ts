// Keeps the active roaster connected without the operator's help: at start,
// after every loss and whenever the roaster list changes.
//
// Status edges (ConnectionStore):
//   disconnected/error -> connecting   an attempt starts
//   connecting -> connected            the back end answered the attempt
//   connecting -> error                the attempt failed or timed out, and no
//                                      connect of ours is still waiting
//   connected -> disconnected/error    a status event, an edit or change of
//                                      the active roaster, the operator
// Invariants:
//   1. "connecting" only while a connect of ours is waiting for the back end,
//      so a time-out never leaves it for ever and the 2 s retry goes on.
//   2. A connect that succeeds after its time-out is disconnected again and
//      a fresh attempt follows, so the interface and the back end agree.
import { dbQuery } from '../bindings/database';
import { CONNECT_TIMEOUT_MS, registerMapField, serialConnect, serialDisconnect, type ConnectRequest } from '../bindings/device';
import { onRoastingStatus, type RoastingStatus } from '../bindings/events';
import { failureText } from '../bindings/failure';
import { toBackendProtocol } from '../bindings/protocol';
import { withTimeout } from '../bindings/withTimeout';
import { fetchPresetById } from '../cloud/presetSync';
import { useConnectionStore } from '../stores/connectionStore';
import { useRoasterStore } from '../stores/roasterStore';
import { routeOf } from './addressChoice';
import { mergePreset, presetProblems } from './presetMerge';
import { ACTIVE_ROASTER_SQL, LOAD_ROASTERS_SQL, roasterFromRow, type RoasterRecord } from '../model/roasterRecord';

export const RETRY_INTERVAL_MS = 2000;
// How long a connect waits for the roaster's preset from the hosted service
// (its token refresh included) before the roaster's stored maps serve.
export const PRESET_WAIT_MS = 3000;

let autoConnectRunning = false;
// serial_connect calls of ours whose back-end answer has not come yet.
let waitingConnects = 0;
// The poll interval of the reader the last successful connect started. A
// lost-connection event clears the shown interval; when that same reader
// recovers on its own (no new connect), this puts the interval back.
let readerPollIntervalMs: number | null = null;

/** Remembers the poll interval of the reader a successful connect just started. */
export function noteReaderPollInterval(ms: number): void {
  readerPollIntervalMs = ms;
}

const connection = () => useConnectionStore.getState();
const busy = () => connection().status === 'connected' || connection().status === 'connecting';

export function isAutoConnectRunning(): boolean {
  return autoConnectRunning;
}

/** A connect whose answer is counted while it is outstanding. */
function trackedConnect(request: ConnectRequest) {
  waitingConnects += 1;
  return serialConnect(request).finally(() => {
    waitingConnects -= 1;
  });
}

/** Ends a "connecting" that no waiting connect of ours can end any more. */
function settleIfNothingWaits(text: string) {
  if (waitingConnects === 0 && connection().status === 'connecting') connection().setError(text);
}

export function connectRequestOf(roaster: RoasterRecord): ConnectRequest {
  const route = routeOf(roaster);
  const request: ConnectRequest = {
    portName: roaster.portName ?? '',
    baudRate: roaster.baudRate ?? 19200,
    protocol: toBackendProtocol(roaster.protocol ?? 'modbus'),
    ipAddress: route.address,
    port: route.port,
    pollIntervalMs: route.pollIntervalMs,
    connectionType: roaster.connectionType,
    ...registerMapField(roaster.registerMap),
  };
  return request;
}

async function withPreset(roaster: RoasterRecord): Promise<RoasterRecord> {
  if (!roaster.presetId) return roaster;
  try {
    const preset = await withTimeout(fetchPresetById(roaster.presetId), PRESET_WAIT_MS, 'preset fetch');
    if (!preset) {
      console.warn('[autoConnect] Preset not found:', roaster.presetId);
      return roaster;
    }
    const problems = presetProblems(preset);
    if (problems.length > 0) {
      console.warn('[autoConnect] Preset ignored, using the roaster’s own maps:', roaster.presetId, problems.join('; '));
      return roaster;
    }
    return mergePreset(roaster, preset);
  } catch {
    console.warn('[autoConnect] Preset fetch failed, using local data');
    return roaster;
  }
}

/** Whether the roaster is still the active row: the operator may switch it off while we wait. */
async function stillActive(id: string): Promise<boolean> {
  const rows = await dbQuery(ACTIVE_ROASTER_SQL);
  return rows.length > 0 && String(rows[0].id) === id;
}

/** One connection attempt for the active roaster. Never throws. */
export async function autoConnect(): Promise<void> {
  if (autoConnectRunning || busy()) return;
  autoConnectRunning = true;
  try {
    const rows = await dbQuery(ACTIVE_ROASTER_SQL);
    if (rows.length === 0 || busy()) return;
    const roaster = await withPreset(roasterFromRow(rows[0]));
    if (busy() || !(await stillActive(roaster.id)) || busy()) return;
    if (useRoasterStore.getState().roasters.length === 0) {
      useRoasterStore.getState().setRoasters((await dbQuery(LOAD_ROASTERS_SQL)).map(roasterFromRow));
      if (busy()) return;
    }
    connection().setActiveRoaster(roaster);
    connection().setStatus('connecting');
    await connect(roaster);
  } catch (failure) {
    const text = failureText(failure);
    if (connection().status === 'connecting') connection().setError(text);
  } finally {
    autoConnectRunning = false;
  }
}

async function connect(roaster: RoasterRecord) {
  const request = connectRequestOf(roaster);
  const answer = trackedConnect(request);
  try {
    await withTimeout(answer, CONNECT_TIMEOUT_MS, 'serial_connect');
  } catch (failure) {
    const text = failureText(failure);
    if (text.includes('already in progress')) {
      // The back end still works on an earlier connect of ours; its answer
      // settles the status. With none waiting, nothing else would.
      settleIfNothingWaits(text);
      return;
    }
    if (connection().status === 'connecting') connection().setError(text);
    answer.then(dropLateConnection, () => settleIfNothingWaits(text));
    return;
  }
  if (!connection().activeRoaster || connection().status === 'disconnected') return;
  if (!(await stillActive(roaster.id))) {
    // Switched off while the back end connected: the link must not read on
    // behind a "Disconnected" dot.
    await serialDisconnect().catch((failure) => console.warn('[autoConnect] disconnect of a switched-off roaster failed:', failureText(failure)));
    connection().setActiveRoaster(null);
    connection().setStatus('disconnected');
    return;
  }
  noteReaderPollInterval(request.pollIntervalMs ?? 1000);
  connection().setActivePollIntervalMs(readerPollIntervalMs);
  connection().setStatus('connected');
  console.info('[autoConnect] connected');
}

// The back end connected after the interface gave up on it: drop that link
// and start over, so both sides agree on the state.
async function dropLateConnection() {
  if (connection().status === 'connected') return;
  try {
    await serialDisconnect();
  } catch (failure) {
    console.warn('[autoConnect] disconnect after a late connect failed:', failureText(failure));
  }
  connection().setStatus('disconnected');
  await autoConnect();
}

/** After the active roaster's preset was reloaded: connect again with the new maps. */
export function reconnectActiveRoaster(): void {
  if (connection().status === 'connecting') return;
  autoConnectRunning = false;
  if (connection().status === 'connected') connection().setStatus('disconnected');
  void autoConnect();
}

/** A "roasting:status" event applied to the link state. */
export function applyRoastingStatus(event: RoastingStatus, clearPollInterval: boolean): void {
  const store = connection();
  if (event.status === 'disconnected' || event.status === 'error') {
    store.setStatus(event.status);
    if (clearPollInterval) store.setActivePollIntervalMs(null);
    if (event.message) store.setError(event.message);
  } else if (event.status === 'connected' && store.activeRoaster) {
    store.setStatus('connected');
    if (clearPollInterval && store.activePollIntervalMs === null) store.setActivePollIntervalMs(readerPollIntervalMs);
  }
}

/** What the roaster list's new state asks of the connection. */
function onRoasterList(roasters: RoasterRecord[]) {
  if (autoConnectRunning) return;
  const store = connection();
  const listed = roasters.find((roaster) => roaster.isActive);
  const current = store.activeRoaster;
  if (store.status === 'connected' && listed && current && (listed.id !== current.id || listed.updatedAt !== current.updatedAt)) {
    store.setStatus('disconnected');
    void autoConnect();
  } else if (current && !listed) {
    store.setActiveRoaster(null);
    store.setStatus('disconnected');
  } else if (store.status === 'disconnected' || store.status === 'error') {
    void autoConnect();
  }
}

/**
 * Starts connecting, the 2 s retry while not connected, the watches of the
 * status and the roaster list and the status events. Returns the stop.
 */
export function startAutoConnect(): () => void {
  let retry: ReturnType<typeof setInterval> | undefined;
  const stopRetry = () => {
    clearInterval(retry);
    retry = undefined;
  };
  const startRetry = () => {
    stopRetry();
    retry = setInterval(() => {
      if (!busy()) void autoConnect();
    }, RETRY_INTERVAL_MS);
  };

  void autoConnect();
  startRetry();

  const stopStatusWatch = useConnectionStore.subscribe((state, previous) => {
    if (state.status === previous.status) return;
    if (state.status === 'connected' || state.status === 'connecting') stopRetry();
    else if (previous.status === 'connected' || previous.status === 'connecting') startRetry();
  });
  const stopListWatch = useRoasterStore.subscribe((state, previous) => {
    if (state.roasters !== previous.roasters) onRoasterList(state.roasters);
  });
  let unlisten: (() => void) | undefined;
  let stopped = false;
  onRoastingStatus((event) => applyRoastingStatus(event, true)).then(
    (release) => (stopped ? release() : (unlisten = release)),
    (failure) => console.warn('[autoConnect] Failed to subscribe to roasting:status:', failureText(failure)),
  );

  return () => {
    stopped = true;
    stopRetry();
    stopStatusWatch();
    stopListWatch();
    unlisten?.();
  };
}
