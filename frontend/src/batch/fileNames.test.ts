import { describe, expect, it } from 'vitest';
import { defaultSessionName, exportFileName, replayTempPath } from './fileNames';

const now = new Date('2026-03-05T14:07:09.123Z');

describe('file and session names', () => {
  it('names a session by UTC date and time, after the roaster model', () => {
    expect(defaultSessionName(now)).toBe('2026-03-05_14:07');
    expect(defaultSessionName(now, 'R-5')).toBe('R-5 2026-03-05_14:07');
  });

  it('gives two roasts of one day two export files', () => {
    const roaster = { manufacturer: 'Acme Co.', model: 'R/5 kg' };
    const first = exportFileName(now, 'a1b2c3d4-0000', roaster);
    const second = exportFileName(new Date('2026-03-05T15:30:00Z'), 'ffee0011-0000', roaster);
    expect(first).toBe('20260305_140709_AcmeCo_R5kg_a1b2c3d4.alog');
    expect(second).not.toBe(first);
    expect(exportFileName(now, 'a1b2c3d4', null)).toBe('20260305_140709_unknown_a1b2c3d4.alog');
  });

  it.each([
    ['/tmp', 's1', '/tmp/brimvale-replay-s1.alog'],
    ['/tmp/', 's1', '/tmp/brimvale-replay-s1.alog'],
    ['/tmp', '../../etc/x', '/tmp/brimvale-replay-etcx.alog'],
  ])('joins the replay file %j + %j', (folder, id, path) => {
    expect(replayTempPath(folder, id)).toBe(path);
  });
});
