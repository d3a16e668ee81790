// A profile's trigger ("automation"): when all conditions hold, run the actions.

export type ConditionOperation = 'gte' | 'lte' | 'eq' | 'gt' | 'lt';

export interface TriggerCondition {
  id: string;
  /** "time", "bt", "et", "bt_ror", "profile_event" or a register-map sensor key. */
  condition: string;
  operation: string;
  /** "M:SS" for time, an event type for profile_event, else a number as text. */
  value: string;
}

export interface TriggerAction {
  id: string;
  /** "notification" or a command id of the roaster's maps. */
  action: string;
  value: number;
  timerEnabled?: boolean;
  timerDuration?: number;
}

export interface TriggerRecord {
  id: string;
  profileId: string;
  name: string;
  enabled: boolean;
  beforeTP: boolean;
  persistAfterStop: boolean;
  conditions: TriggerCondition[];
  actions: TriggerAction[];
  order: number;
  createdAt: string;
  updatedAt: string;
  /** Set when the stored row could not be read whole; such a trigger is shown but never loaded for a roast. */
  readError?: string;
}
