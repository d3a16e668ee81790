// Runs the planned device writes of a command request, one request per
// command at a time (see CommandLanes), and only while the controller may be
// written at all.

import type { CommandMap } from '../model/commandMap';
import { CommandLanes } from './commandLanes';
import { planCommandWrites, type DeviceCommand, type WriteMode } from './commandWrites';

/** "written": every write acknowledged; the others wrote nothing. */
export type CommandOutcome = 'written' | 'not-found' | 'no-write' | 'superseded' | 'blocked';

export interface CommandExecutorDeps {
  write(command: DeviceCommand, request: Record<string, number | boolean>): Promise<unknown>;
  /** True while a replay plays: the controller is not the roast being shown. */
  writesBlocked(): boolean;
  sleep(ms: number): Promise<void>;
}

export type ExecuteCommand = (map: CommandMap, commandId: string, value: number, mode?: WriteMode) => Promise<CommandOutcome>;

export function createCommandExecutor(deps: CommandExecutorDeps): ExecuteCommand {
  const lanes = new CommandLanes<CommandOutcome>();
  return async (map, commandId, value, mode = 'set') => {
    const plan = planCommandWrites(map, commandId, value, mode);
    if (plan.outcome === 'not-found') {
      console.warn(`[executeCommand] Command not found: ${commandId}`);
      return 'not-found';
    }
    console.info(`[executeCommand] ${commandId} protocol: ${map.protocol} category: ${plan.outcome === 'write' ? plan.command.category : ''} value: ${value}`);
    if (plan.outcome === 'no-write') {
      if (plan.reason === 'websocket') console.warn('[executeCommand] Websocket not yet implemented');
      else if (plan.reason !== 'protocol') console.warn(`[executeCommand] ${plan.reason} for: ${commandId}`);
      return 'no-write';
    }
    if (deps.writesBlocked()) {
      console.warn(`[executeCommand] Replay playing: ${commandId} not written`);
      return 'blocked';
    }
    const outcome = await lanes.run(`${map.protocol}:${commandId}`, async () => {
      // Checked again when the write's turn comes: a replay may have started meanwhile.
      if (deps.writesBlocked()) return 'blocked';
      for (const step of plan.steps) {
        if (step.kind === 'wait') await deps.sleep(step.ms);
        else await deps.write(step.command, step.request);
      }
      return 'written';
    });
    return typeof outcome === 'string' ? outcome : 'superseded';
  };
}
