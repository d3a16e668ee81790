// The one way the interface writes to the roaster's controller.

import { serialWriteCoil, serialWriteDb, serialWriteDbBool, serialWriteRegister } from '../bindings/device';
import { useRoastingStore } from '../stores/roastingStore';
import { createCommandExecutor } from './commandExecutor';

// A replay being loaded, played or paused shows another roast: its curves and
// triggers must not reach the roaster that happens to be connected.
const REPLAY_STATES_WITHOUT_WRITES = new Set(['loading', 'playing', 'paused']);

export const executeCommand = createCommandExecutor({
  write(command, request) {
    switch (command) {
      case 'serial_write_db':
        return serialWriteDb(request as { dbNumber: number; start: number; value: number });
      case 'serial_write_db_bool':
        return serialWriteDbBool(request as { dbNumber: number; byteOffset: number; bitOffset: number; value: boolean });
      case 'serial_write_coil':
        return serialWriteCoil(request as { address: number; value: boolean; unitId?: number });
      case 'serial_write_register':
        return serialWriteRegister(request as { address: number; value: number; unitId?: number });
    }
  },
  writesBlocked: () => REPLAY_STATES_WITHOUT_WRITES.has(useRoastingStore.getState().replayState),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
});
