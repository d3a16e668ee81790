import { invoke } from '../bridge';

// The recording's start record; profileName and roasterName ride along for
// the back end to ignore (it looks the names up itself).
export interface StartSessionRequest {
  beanId: string;
  profileId?: string | null;
  productId?: string | null;
  roasterId: string;
  chargeTemp: number;
  chargeWeight: number;
  notes?: string | null;
  name?: string | null;
  operator?: string | null;
  profileName?: string | null;
  productName?: string | null;
  roasterName?: string | null;
}
export interface StartSessionResponse {
  sessionId: string;
  startTime: string;
}
export interface StopSessionRequest {
  sessionId: string;
  name?: string | null;
  dropTemp?: number | null;
  dropWeight?: number | null;
  roastLevel?: string | null;
  notes?: string | null;
  rating?: number | null;
  roastingTime?: number | null;
  developmentTime?: number | null;
  developmentRatio?: number | null;
  weightLoss?: number | null;
  weightLossAmount?: number | null;
  dryEndTime?: number | null;
  dryEndTemp?: number | null;
  firstCrackTime?: number | null;
  firstCrackTemp?: number | null;
  secondCrackTime?: number | null;
  ambientTemp?: number | null;
  ambientHumidity?: number | null;
  chargeTemp?: number | null;
}

export const sessionStart = (request: StartSessionRequest) =>
  invoke<StartSessionResponse>('session_start', { request });
export const sessionStop = (request: StopSessionRequest) => invoke<null>('session_stop', { request });
export const sessionDelete = (sessionId: string) => invoke<null>('session_delete', { sessionId });
