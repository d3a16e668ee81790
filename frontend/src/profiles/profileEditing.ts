// Editing rules of a profile's setpoint curves and planned events.

import type { SetpointCurves, SetpointPoint } from '../model/interpolateSetpoint';
import type { ProfileCrack, ProfileEvents, ProfileNote, ProfilePhase } from '../model/profileRecord';

/** Adds a point, replacing one at the same time; the list stays sorted by time. */
export function addSetpoint(curves: SetpointCurves, category: string, point: SetpointPoint): SetpointCurves {
  const others = (curves[category] ?? []).filter((existing) => existing.time !== point.time);
  return { ...curves, [category]: [...others, point].sort((a, b) => a.time - b.time) };
}

export function removeSetpoint(curves: SetpointCurves, category: string, time: number): SetpointCurves {
  return { ...curves, [category]: (curves[category] ?? []).filter((point) => point.time !== time) };
}

export function updateSetpoint(curves: SetpointCurves, category: string, time: number, point: SetpointPoint): SetpointCurves {
  return addSetpoint(removeSetpoint(curves, category, time), category, point);
}

export function clearSetpoints(curves: SetpointCurves, category: string): SetpointCurves {
  return { ...curves, [category]: [] };
}

export function clampToRange(value: number, min?: number, max?: number): number {
  let clamped = value;
  if (min !== undefined) clamped = Math.max(min, clamped);
  if (max !== undefined) clamped = Math.min(max, clamped);
  return clamped;
}

/** The crack type the editor offers next, or null when both are there. */
export function nextCrackType(cracks: ProfileCrack[]): ProfileCrack['type'] | null {
  if (cracks.length >= 2) return null;
  return cracks.some((crack) => crack.type === 'first_crack') ? 'second_crack' : 'first_crack';
}

export function addCrack(events: ProfileEvents, type: ProfileCrack['type'], time: number, id: string): ProfileEvents {
  if (events.cracks.length >= 2 || events.cracks.some((crack) => crack.type === type)) return events;
  return { ...events, cracks: [...events.cracks, { id, type, time }].sort((a, b) => a.time - b.time) };
}

export function removeCrack(events: ProfileEvents, type: ProfileCrack['type']): ProfileEvents {
  return { ...events, cracks: events.cracks.filter((crack) => crack.type !== type) };
}

export function addNote(events: ProfileEvents, note: ProfileNote): ProfileEvents {
  return { ...events, notes: [...events.notes, note].sort((a, b) => a.time - b.time) };
}

export function addPhase(events: ProfileEvents, phase: ProfilePhase): ProfileEvents {
  return { ...events, phases: [...events.phases, phase].sort((a, b) => a.startTime - b.startTime) };
}

export function removeById(events: ProfileEvents, list: 'notes' | 'phases', id: string): ProfileEvents {
  return { ...events, [list]: (events[list] as Array<{ id: string }>).filter((item) => item.id !== id) };
}
