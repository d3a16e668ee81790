// Control-event type codes of the stored control-event table: 0 pressure
// (damper), 1 drum speed, 2 air setpoint, 3 power (burner), below 0 unknown.

export const CONTROL_EVENT_UNKNOWN = -1;

const TYPE_BY_COMMAND_ID: Record<string, number> = {
  airflow: 2,
  air: 2,
  air_set: 2,
  drum_speed: 1,
  drum: 1,
  speed: 1,
  damper: 0,
  pressure: 0,
  burner: 3,
  power: 3,
  gas: 3,
};

/** Type of a control event recorded for a write to this command id. */
export function controlEventType(commandId: string): number {
  // An unrecognised command must not be charted or saved as a damper move.
  return Object.hasOwn(TYPE_BY_COMMAND_ID, commandId) ? TYPE_BY_COMMAND_ID[commandId] : CONTROL_EVENT_UNKNOWN;
}

/** Type and label letter of a slider write made by the operator; null records nothing. */
export function sliderControlEvent(commandId: string): { type: number; letter: string } | null {
  const id = commandId.toLowerCase();
  if (['air', 'fan', 'exhaust'].some((part) => id.includes(part))) return { type: 2, letter: 'A' };
  if (id.includes('drum')) return { type: 1, letter: 'D' };
  if (['burner', 'power', 'gas'].some((part) => id.includes(part))) return { type: 3, letter: 'Q' };
  return null;
}
