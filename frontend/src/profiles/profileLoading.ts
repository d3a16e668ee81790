// Loading a profile for the roast: from the roasting screen's selector and
// from the editor's Load button. Loading arms the setpoint scheduler and the
// trigger engine and writes each curve's first value at once.

import { dbQuery } from '../bindings/database';
import { failureText } from '../bindings/failure';
import type { CommandMap } from '../model/commandMap';
import { executeCommand } from '../automation/executeCommand';
import { roasterCommandMaps } from '../automation/roasterMaps';
import type { SetpointCurves } from '../model/interpolateSetpoint';
import { useAutomationStore } from '../stores/automationStore';
import { useBackgroundCurveStore } from '../stores/backgroundCurveStore';
import { useConnectionStore } from '../stores/connectionStore';
import type { ProfileEvents, ProfileRecord } from '../model/profileRecord';
import { useRoastingStore } from '../stores/roastingStore';
import type { TriggerRecord } from '../model/triggerRecord';
import { triggersOfProfile } from '../stores/triggerStore';
import { loadProfileCurvePoints } from './profileOperations';
import { parseProfileEvents, parseSetpoints } from '../model/profileRows';
import { REFERENCE_POINTS_SQL, REFERENCE_SUMMARY_SQL, referenceRoastCurve } from './referenceRoastCurve';
import { TRIGGERS_OF_PROFILE_SQL, triggerFromRow } from '../model/triggerRows';

function activeControlMap(): CommandMap | undefined {
  return roasterCommandMaps(useConnectionStore.getState().activeRoaster)?.controlCommandMap;
}

/** Writes each curve's first value, one after another; answers the failures by category. */
async function writeFirstSetpoints(map: CommandMap, setpoints: SetpointCurves, tag: string): Promise<string[]> {
  const failures: string[] = [];
  for (const [category, points] of Object.entries(setpoints)) {
    if (points.length === 0) continue;
    try {
      await executeCommand(map, category, points[0].value);
      if (tag === '[ProfileLoad]') console.info(`${tag} Initial ${category}=${points[0].value}`);
    } catch (error) {
      failures.push(`${category}: ${failureText(error)}`);
      if (tag === '[ProfileLoad]') console.warn(`${tag} Initial ${category} send failed:`, failureText(error));
    }
  }
  useAutomationStore.getState().setLastSendTime(0);
  return failures;
}

/** The roasting screen's profile selector; an empty id unloads. */
export async function selectProfileForRoast(profileId: string): Promise<void> {
  if (profileId === '') {
    useAutomationStore.getState().unloadProfile();
    return;
  }
  try {
    const profile = await loadProfileCurvePoints(profileId);
    if (!profile) return;
    const [row] = await dbQuery('SELECT setpoints_json, events_json FROM roast_profiles WHERE id = ?1', [profileId]);
    const setpoints = parseSetpoints(row?.setpoints_json);
    const events = parseProfileEvents(row?.events_json);
    let triggers: TriggerRecord[] = [];
    try {
      triggers = (await dbQuery(TRIGGERS_OF_PROFILE_SQL, [profileId])).map(triggerFromRow);
    } catch (error) {
      console.warn('[ProfileSelect] Failed to load triggers:', failureText(error));
    }
    useAutomationStore.getState().loadProfile({ ...profile, setpoints, events }, setpoints, triggers);
    const map = activeControlMap();
    if (map) await writeFirstSetpoints(map, setpoints, '[ProfileSelect]');
    console.info(`[ProfileSelect] Loaded: "${profile.name}"`);
  } catch (error) {
    console.warn('[ProfileSelect] Failed:', failureText(error));
  }
}

/** Shows the profile's reference roast as the background curve; a failure only logs. */
async function loadReferenceRoast(profile: ProfileRecord): Promise<void> {
  const id = profile.referenceRoastId;
  if (!id) return;
  try {
    const [points] = await dbQuery(REFERENCE_POINTS_SQL, [id]);
    if (!points) return;
    const [summary] = await dbQuery(REFERENCE_SUMMARY_SQL, [id]);
    const curve = referenceRoastCurve(id, points, summary, profile.name);
    if (!curve) return;
    useBackgroundCurveStore.getState().loadCurve(curve);
    console.info(`[ProfileLoad] Background curve loaded from reference roast: ${curve.name || id}`);
  } catch (error) {
    console.warn('[ProfileLoad] Failed to load reference roast as background:', failureText(error));
  }
}

/**
 * The editor's Load: the edited (possibly unsaved) profile with its current
 * setpoints and events. Rejects with the failed writes' texts, so that the
 * editor never reports "Applied" for values the roaster did not take.
 */
export async function loadProfileForRoast(profile: ProfileRecord, setpoints: SetpointCurves, events: ProfileEvents): Promise<void> {
  const map = activeControlMap();
  let triggers = triggersOfProfile(profile.id);
  if (triggers.length === 0) {
    try {
      triggers = (await dbQuery(TRIGGERS_OF_PROFILE_SQL, [profile.id])).map(triggerFromRow);
      console.info(`[ProfileLoad] Loaded ${triggers.length} triggers from DB (store was empty)`);
    } catch (error) {
      console.warn('[ProfileLoad] Failed to load triggers from DB:', failureText(error));
    }
  }
  useAutomationStore.getState().loadProfile({ ...profile, setpoints, events }, setpoints, triggers);
  const counts = Object.entries(setpoints)
    .map(([category, points]) => `${category}=${points.length}`)
    .join(' ');
  console.info(`[ProfileLoad] Loaded: "${profile.name}" | setpoints: ${counts} | triggers: ${triggers.length}`);
  const failures = map ? await writeFirstSetpoints(map, setpoints, '[ProfileLoad]') : [];
  const session = useRoastingStore.getState().currentSession;
  if (session) useRoastingStore.setState({ currentSession: { ...session, profileId: profile.id } });
  await loadReferenceRoast(profile);
  if (failures.length > 0) throw new Error(failures.join('; '));
}
