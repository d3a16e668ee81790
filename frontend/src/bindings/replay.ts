import { invoke } from '../bridge';

export interface ControlEvent {
  timestamp: number;
  eventType: string;
  value: number;
}
export interface ReplayLoadResult {
  success: boolean;
  pointCount: number;
  totalTime: number;
  name: string;
  controlEvents: ControlEvent[];
  chargeBt: number | null;
  chargeEt: number | null;
  turningPointTime: number | null;
  tpBt: number | null;
  dryEndTime: number | null;
  dryEndBt: number | null;
  firstCrackTime: number | null;
  fcBt: number | null;
  dropTime: number | null;
  dropBt: number | null;
}

export const replayStart = (request: { path: string; speed: number }) =>
  invoke<ReplayLoadResult>('replay_start', { request });
export const replayStop = () => invoke<null>('replay_stop');
export const replaySetSpeed = (speed: number) => invoke<null>('replay_set_speed', { speed });
export const replayPause = (paused: boolean) => invoke<null>('replay_pause', { paused });
export const replaySeek = (timestamp: number) => invoke<null>('replay_seek', { timestamp });
