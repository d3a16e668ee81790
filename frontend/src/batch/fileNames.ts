// Names the recording flow gives to sessions and to the files it writes.

const pad2 = (n: number) => String(n).padStart(2, '0');

// "2026-03-05_14:07" (UTC), with the roaster's model in front when it has one.
export function defaultSessionName(now: Date, roasterModel?: string | null): string {
  const stamp = now.toISOString().slice(0, 16).replace('T', '_');
  return roasterModel ? `${roasterModel} ${stamp}` : stamp;
}

const fileSafe = (text: string) => text.replace(/[^A-Za-z0-9_-]/g, '');

// Date, time and part of the session id make the name unique per roast, so a
// second roast on the same day never replaces the first one's file.
export function exportFileName(
  now: Date,
  sessionId: string,
  roaster: { manufacturer: string; model: string } | null | undefined,
): string {
  const date = `${now.getUTCFullYear()}${pad2(now.getUTCMonth() + 1)}${pad2(now.getUTCDate())}`;
  const time = `${pad2(now.getUTCHours())}${pad2(now.getUTCMinutes())}${pad2(now.getUTCSeconds())}`;
  const who = roaster ? `${fileSafe(roaster.manufacturer)}_${fileSafe(roaster.model)}` : 'unknown';
  const idPart = fileSafe(sessionId).slice(0, 8);
  return `${date}_${time}_${who}_${idPart}.alog`;
}

export function joinPath(folder: string, name: string): string {
  if (folder === '') return name;
  return /[\\/]$/.test(folder) ? `${folder}${name}` : `${folder}/${name}`;
}

// The temporary file a stored batch is replayed from; the id is cleaned so it
// can never leave the temporary folder.
export function replayTempPath(tempFolder: string, sessionId: string): string {
  return joinPath(tempFolder, `brimvale-replay-${fileSafe(sessionId)}.alog`);
}
