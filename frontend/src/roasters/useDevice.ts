import { useCallback, useEffect } from 'react';
import { isInShell } from '../bridge';
import { CONNECT_TIMEOUT_MS, registerMapField, serialConnect, serialDisconnect, serialListPorts, serialProbe } from '../bindings/device';
import { onRoastingStatus } from '../bindings/events';
import { failureText } from '../bindings/failure';
import { toBackendProtocol } from '../bindings/protocol';
import { withTimeout } from '../bindings/withTimeout';
import { useConnectionStore } from '../stores/connectionStore';
import { applyRoastingStatus, noteReaderPollInterval } from '../connection/autoConnect';
import type { RoasterRecord } from '../model/roasterRecord';

const external = (roaster: RoasterRecord) => roaster.useExternalAccess && !!roaster.externalAccessUrl;

/** Manual connect, disconnect and probing, and the link state they change. */
export function useDevice() {
  const state = useConnectionStore();

  const refreshPorts = useCallback(async () => {
    try {
      useConnectionStore.getState().setAvailablePorts(await serialListPorts());
    } catch (failure) {
      useConnectionStore.getState().setError(failureText(failure));
    }
  }, []);

  useEffect(() => {
    if (!isInShell()) return;
    let release: (() => void) | undefined;
    let gone = false;
    onRoastingStatus((event) => applyRoastingStatus(event, false)).then(
      (unlisten) => (gone ? unlisten() : (release = unlisten)),
      (failure) => console.warn('[useDevice] Failed to subscribe to roasting:status:', failureText(failure)),
    );
    void refreshPorts();
    return () => {
      gone = true;
      release?.();
    };
  }, [refreshPorts]);

  const connectDevice = useCallback(
    async ({ roaster, portName, baudRate }: { roaster: RoasterRecord; portName?: string; baudRate?: number }) => {
      const store = useConnectionStore.getState();
      store.setStatus('connecting');
      const viaExternal = external(roaster);
      const ipAddress = viaExternal ? roaster.externalAccessUrl : roaster.ipAddress;
      const port = viaExternal ? roaster.externalPort : roaster.defaultPort;
      const protocol = toBackendProtocol(roaster.protocol ?? 'modbus');
      console.info(`[connectDevice] ip=${ipAddress} port=${port ?? '(default)'} protocol=${protocol} external=${viaExternal}`);
      try {
        await withTimeout(
          serialConnect({
            portName: portName ?? roaster.portName ?? '',
            baudRate: baudRate ?? roaster.baudRate ?? 19200,
            protocol,
            ipAddress,
            port,
            connectionType: roaster.connectionType,
            pollIntervalMs: roaster.samplingInterval,
            ...registerMapField(roaster.registerMap),
          }),
          CONNECT_TIMEOUT_MS,
          'serial_connect',
        );
        noteReaderPollInterval(roaster.samplingInterval ?? 1000);
        const now = useConnectionStore.getState();
        if (now.status === 'disconnected' || !now.activeRoaster) return;
        now.setActiveRoaster(roaster);
        now.setStatus('connected');
      } catch (failure) {
        const text = failureText(failure);
        const now = useConnectionStore.getState();
        if (text.includes('already in progress') || now.status !== 'connecting') return;
        now.setError(text);
      }
    },
    [],
  );

  const disconnectDevice = useCallback(async () => {
    try {
      await serialDisconnect();
    } catch {
      // The link is gone either way.
    }
    const store = useConnectionStore.getState();
    store.setActiveRoaster(null);
    store.setStatus('disconnected');
  }, []);

  const probeDevice = useCallback(async (roaster: RoasterRecord) => {
    const store = useConnectionStore.getState();
    store.setProbing();
    const viaExternal = external(roaster);
    const ip = viaExternal ? roaster.externalAccessUrl : roaster.ipAddress;
    if (!ip) {
      store.setProbeResult({ status: 'unreachable', detail: 'No IP address configured', latencyMs: 0 });
      return;
    }
    try {
      const result = await serialProbe({
        ip,
        protocol: roaster.protocol ?? 'modbus',
        port: viaExternal ? roaster.externalPort : roaster.defaultPort,
      });
      store.setProbeResult({ status: result.status, detail: result.detail, latencyMs: result.latencyMs });
    } catch (failure) {
      store.setProbeResult({ status: 'unreachable', detail: failureText(failure), latencyMs: 0 });
    }
  }, []);

  return {
    status: state.status,
    activeRoaster: state.activeRoaster as RoasterRecord | null,
    availablePorts: state.availablePorts,
    errorMessage: state.errorMessage,
    probeStatus: state.probeStatus,
    probeDetail: state.probeDetail,
    probeLatency: state.probeLatency,
    refreshPorts,
    connectDevice,
    disconnectDevice,
    probeDevice,
  };
}
