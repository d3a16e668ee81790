// Builds the dictionary of an Artisan roast log from one recorded roast. The
// back end turns it into the Python-literal text of a `.alog` file, and reads
// such files back, so every key written here must be one its reader knows.
// Readings go through isReading: in JavaScript `null >= 0` is true.
import { isReading, type RecordedPoint, type RoastingControlEvent } from '../model/roastRecords';
import type { StoredPoint } from '../model/sessionRecords';

export type AlogPoint = StoredPoint & Pick<RecordedPoint, 'dbBlocks'>;

export interface AlogSession {
  id: string;
  startTime: string;
  notes?: string | null;
  chargeWeight?: number | null;
  dropWeight?: number | null;
  firstCrackTime?: number | null;
  secondCrackTime?: number | null;
}

export interface AlogRoaster {
  manufacturer: string;
  model: string;
  capacity: number;
}

// Event times beyond CHARGE that the roast knows; a missing one leaves its
// slot of the time index at 0, as the format expects.
export interface AlogEventTimes {
  dryEnd?: number | null;
  drop?: number | null;
}

const STANDARD_SENSOR_KEYS = new Set(['bean', 'air', 'burner', 'drum', 'damper', 'damper_per']);
const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];


function inRangeOrMissing(value: number | null | undefined, low: number, high: number): number {
  if (!isReading(value) || value === -1 || value < low || value > high) return -1;
  return value;
}

// Index of the sample closest to `time` (the first on a tie). Zero is a real
// time (a CHARGE at the very start); only a missing time gives index 0.
export function nearestIndex(timex: readonly number[], time: number | null | undefined): number {
  if (!isReading(time) || timex.length === 0) return 0;
  let best = 0;
  let bestDistance = Math.abs(timex[0] - time);
  for (let i = 1; i < timex.length; i++) {
    const distance = Math.abs(timex[i] - time);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

function dateFields(startTime: string) {
  const start = new Date(startTime);
  const valid = !Number.isNaN(start.getTime());
  const at = valid ? start : new Date(0);
  return {
    roastdate: `${WEEKDAYS[at.getDay()]} ${MONTHS[at.getMonth()]} ${pad2(at.getDate())} ${at.getFullYear()}`,
    roastisodate: `${at.getUTCFullYear()}-${pad2(at.getUTCMonth() + 1)}-${pad2(at.getUTCDate())}`,
    roasttime: `${pad2(at.getHours())}:${pad2(at.getMinutes())}:${pad2(at.getSeconds())}`,
    roastepoch: Math.floor(at.getTime() / 1000),
    // Seconds west of UTC, as the format's own files carry it (US East Coast: 18000).
    roasttzoffset: at.getTimezoneOffset() * 60,
  };
}

export function buildAlogPayload(
  points: readonly AlogPoint[],
  session: AlogSession,
  controlEvents: readonly RoastingControlEvent[],
  roaster: AlogRoaster | null | undefined,
  chargeTime: number | null | undefined,
  eventTimes: AlogEventTimes = {},
): Record<string, unknown> {
  const samples = [...points]
    .sort((a, b) => a.timestamp - b.timestamp)
    .filter((p) => isReading(p.bt) && isReading(p.et) && p.bt >= 0 && p.et >= 0 && isReading(p.timestamp));
  const timex = samples.map((p) => p.timestamp);
  const temp1 = samples.map((p) => p.et as number);
  const temp2 = samples.map((p) => p.bt as number);

  const power = samples.map((p) => inRangeOrMissing(p.power, 0, 100));
  const airflow = samples.map((p) => inRangeOrMissing(p.airflow, 0, 100));
  const drumSpeed = samples.map((p) => inRangeOrMissing(p.drumSpeed, 0, 500));
  const pressure = samples.map((p) => inRangeOrMissing(p.pressure, -100, 2000));

  const channelNames: string[] = [];
  for (const sample of samples) {
    for (const block of sample.dbBlocks ?? []) {
      for (const key of Object.keys(block.parsed ?? {})) {
        if (!STANDARD_SENSOR_KEYS.has(key) && !channelNames.includes(key)) channelNames.push(key);
      }
    }
  }
  const channels: Record<string, number[]> = {};
  for (const name of channelNames) {
    channels[name] = samples.map((sample) => {
      const block = (sample.dbBlocks ?? []).find((b) => b.parsed && name in b.parsed);
      const value = block?.parsed?.[name];
      return isReading(value) ? value : 0;
    });
  }

  const last = samples.length > 0 ? samples.length - 1 : 0;
  const c = nearestIndex(timex, chargeTime);
  const dry = isReading(eventTimes.dryEnd) ? nearestIndex(timex, eventTimes.dryEnd) : 0;
  const f = nearestIndex(timex, session.firstCrackTime);
  const sc = nearestIndex(timex, session.secondCrackTime);
  // DROP is the operator's (or the detector's) mark; the last sample is only
  // the fallback, since recording often runs on into cooling.
  const d = isReading(eventTimes.drop) ? nearestIndex(timex, eventTimes.drop) : last;
  const timeindex = [c, dry, f, 0, sc, 0, d, 0];

  const at = (list: readonly number[], i: number) => (i >= 0 && i < list.length ? list[i] : 0);
  const tpEnd = f > 0 ? f : samples.length;
  let tpIndex = c;
  for (let i = c; i < tpEnd; i++) if (temp2[i] < temp2[tpIndex]) tpIndex = i;
  const met = Math.max(0, ...temp1);
  const tc = at(timex, c);
  const tp = at(timex, tpIndex);
  const fcs = f > 0 ? at(timex, f) : 0;
  const td = at(timex, d);
  const totaltime = td - tc;
  const finishphasetime = fcs > 0 ? td - fcs : 0;
  const midphasetime = fcs > 0 ? fcs - tp : 0;
  let auc = 0;
  for (let i = tpIndex; i < d && i + 1 < samples.length; i++) {
    auc += ((temp2[i] + temp2[i + 1]) / 2 - 100) * (timex[i + 1] - timex[i]);
  }
  const computed = {
    CHARGE_ET: at(temp1, c),
    CHARGE_BT: at(temp2, c),
    TP_idx: tpIndex,
    TP_time: tp - tc,
    TP_ET: at(temp1, tpIndex),
    TP_BT: at(temp2, tpIndex),
    MET: met,
    FCs_time: fcs > 0 ? fcs - tc : 0,
    FCs_ET: f > 0 ? at(temp1, f) : 0,
    FCs_BT: f > 0 ? at(temp2, f) : 0,
    DROP_time: totaltime,
    DROP_ET: at(temp1, d),
    DROP_BT: at(temp2, d),
    totaltime,
    dryphasetime: totaltime - midphasetime - finishphasetime,
    midphasetime,
    finishphasetime,
    AUC: Math.round(auc),
    AUCbegin: 'TP',
    AUCbase: 100,
  };

  const notes = session.notes ?? '';
  const payload: Record<string, unknown> = {
    recording_version: '3',
    version: '3.4.0',
    mode: 'C',
    locale: 'ko',
    title: notes !== '' ? notes : 'Untitled Roast',
    roastertype: roaster ? `${roaster.manufacturer} ${roaster.model}` : 'Unknown Roaster',
    roastersize: roaster ? roaster.capacity : 0,
    ...dateFields(session.startTime),
    roastUUID: session.id.replace(/-/g, ''),
    beans: '',
    // The session keeps grams whatever the display unit, so the unit text says grams.
    weight: [
      isReading(session.chargeWeight) ? session.chargeWeight : 0,
      isReading(session.dropWeight) ? session.dropWeight : 0,
      'g',
    ],
    timex,
    temp1,
    temp2,
    timeindex,
    specialevents: controlEvents.map((e) => nearestIndex(timex, e.timestamp)),
    specialeventstype: controlEvents.map((e) => e.type),
    specialeventsvalue: controlEvents.map((e) => e.value / 10 + 1),
    specialeventsStrings: controlEvents.map((e) => e.label),
    etypes: ['Air', 'Drum', 'SP', 'Burner', '--'],
    extradevices: [0, 0],
    extratimex: [timex, timex],
    extratemp1: [power, airflow],
    extratemp2: [drumSpeed, pressure],
    extraname1: ['Power %', 'Airflow %'],
    extraname2: ['Drum Speed RPM', 'Pressure mbar'],
    computed,
    phases: [computed.TP_BT, computed.FCs_BT, computed.DROP_BT, totaltime].map((v) => Math.round(v)),
    zmax: 25,
    zmin: 0,
    ymax: 400,
    ymin: 0,
    samplinginterval: 1,
  };
  if (channelNames.length > 0) payload.brimvale_channels = channels;
  return payload;
}
