// A roast profile as the interface keeps it (table roast_profiles).

import type { SetpointCurves } from './interpolateSetpoint';

export interface ProfileCurvePoint {
  timestamp: number;
  targetBt: number;
  targetRor?: number;
  power?: number;
  airflow?: number;
}

export interface ProfileCrack {
  id: string;
  type: 'first_crack' | 'second_crack';
  time: number;
}
export interface ProfileNote {
  id: string;
  time: number;
  text: string;
}
export interface ProfilePhase {
  id: string;
  name: string;
  startTime: number;
  endTime: number;
}
export interface ProfileEvents {
  cracks: ProfileCrack[];
  notes: ProfileNote[];
  phases: ProfilePhase[];
}

export interface ProfileRecord {
  id: string;
  name: string;
  description: string;
  beanId?: string;
  roasterId?: string;
  isAiGenerated: boolean;
  targetRoastLevel: string;
  chargeTemp: number;
  turningPointTemp: number;
  firstCrackTemp: number;
  dropTemp: number;
  totalTime: number;
  dryingPhaseEnd: number;
  mailardPhaseEnd: number;
  developmentTime: number;
  curvePoints: ProfileCurvePoint[];
  startWeight?: number;
  endWeight?: number;
  expectedWeightLoss?: number;
  useRpm: boolean;
  referenceRoastId?: string;
  productId?: string;
  productName?: string;
  isFavorite: boolean;
  setpoints: SetpointCurves;
  events: ProfileEvents;
  createdAt: string;
  updatedAt: string;
}

export type NewProfile = Omit<ProfileRecord, 'id' | 'createdAt' | 'updatedAt'>;

export function defaultProfileEvents(): ProfileEvents {
  return {
    cracks: [],
    notes: [],
    phases: [
      { id: 'drying', name: 'Drying', startTime: 0, endTime: 300 },
      { id: 'maillard', name: 'Maillard', startTime: 300, endTime: 540 },
      { id: 'development', name: 'Development', startTime: 540, endTime: 900 },
    ],
  };
}

export function newProfileDefaults(): Omit<NewProfile, 'name' | 'description'> {
  return {
    isAiGenerated: false,
    targetRoastLevel: 'medium',
    chargeTemp: 190,
    turningPointTemp: 95,
    firstCrackTemp: 200,
    dropTemp: 210,
    totalTime: 900,
    dryingPhaseEnd: 300,
    mailardPhaseEnd: 540,
    developmentTime: 360,
    curvePoints: [],
    useRpm: false,
    isFavorite: false,
    setpoints: {},
    events: defaultProfileEvents(),
  };
}
