import { describe, expect, it } from 'vitest';
import { defaultProfileEvents, type ProfileRecord } from '../model/profileRecord';
import { addCrack, addSetpoint, clampToRange, nextCrackType, removeCrack } from './profileEditing';
import { filterProfiles, pageOf, sortProfiles, visibleColumnsFrom } from './profileListRows';
import { displayToKilograms } from '../model/units';
import { formatRoundedClock } from '../model/timeText';
import { expectedEndWeight, parseClock } from './profileTimes';

describe('setpoint and event editing', () => {
  it('adding at an existing time replaces the point and keeps the order', () => {
    let curves = addSetpoint({}, 'burner', { time: 120, value: 60 });
    curves = addSetpoint(curves, 'burner', { time: 30, value: 40 });
    curves = addSetpoint(curves, 'burner', { time: 120, value: 80 });
    expect(curves.burner).toEqual([{ time: 30, value: 40 }, { time: 120, value: 80 }]);
  });

  it.each([
    ['2:00', 120],
    ['1:75', 135],
    ['02:30', 150],
    ['2:0', undefined],
    ['abc', undefined],
  ])('time %s → %s', (text, seconds) => {
    expect(parseClock(text)).toBe(seconds);
  });

  it('a value above max is stored at max; the time field then offers +30 s', () => {
    expect(clampToRange(250, 0, 100)).toBe(100);
    expect(formatRoundedClock(120 + 30)).toBe('2:30');
  });

  it('cracks: at most one of each and two in all; removing the first offers it again', () => {
    let events = addCrack(defaultProfileEvents(), 'first_crack', 500, 'a');
    events = addCrack(events, 'first_crack', 510, 'b');
    expect(events.cracks).toHaveLength(1);
    expect(nextCrackType(events.cracks)).toBe('second_crack');
    events = addCrack(events, 'second_crack', 700, 'c');
    expect(nextCrackType(events.cracks)).toBeNull();
    expect(nextCrackType(removeCrack(events, 'first_crack').cracks)).toBe('first_crack');
  });

  it.each<[number | undefined, number | undefined, number | undefined]>([
    [12, 15, 10.2],
    [10, 15, 8.5],
    [undefined, 15, undefined],
  ])('end weight of %s kg at %s %%', (start, loss, end) => {
    expect(expectedEndWeight(start, loss)).toBe(end);
  });

  it('10 lb is stored as 4.5359237 kg', () => {
    expect(displayToKilograms(10, 'lb')).toBeCloseTo(4.5359237, 9);
  });
});

describe('profile list rows', () => {
  const profile = (name: string, overrides: Partial<ProfileRecord> = {}): ProfileRecord => ({
    id: name, name, description: '', isAiGenerated: false, targetRoastLevel: 'medium', chargeTemp: 0, turningPointTemp: 0,
    firstCrackTemp: 0, dropTemp: 0, totalTime: 600, dryingPhaseEnd: 0, mailardPhaseEnd: 0, developmentTime: 0, curvePoints: [],
    useRpm: false, isFavorite: false, setpoints: {}, events: defaultProfileEvents(), createdAt: '', updatedAt: '', ...overrides,
  });

  it('search matches name, description and roaster id in any case', () => {
    const rows = [profile('Ethiopia'), profile('Kenya', { roasterId: 'ETH-1' }), profile('Brazil', { description: 'eth blend' }), profile('Peru')];
    expect(filterProfiles(rows, ' eth ').map((row) => row.name)).toEqual(['Ethiopia', 'Kenya', 'Brazil']);
  });

  it('favourites come first, each group ordered by the column', () => {
    const rows = [profile('a', { totalTime: 100 }), profile('b', { totalTime: 900, isFavorite: true }), profile('c', { totalTime: 500 }),
      profile('d', { totalTime: 300, isFavorite: true }), profile('e', { totalTime: 700 })];
    expect(sortProfiles(rows, 'duration', 'desc').map((row) => row.name)).toEqual(['b', 'd', 'e', 'c', 'a']);
  });

  it('26 rows with 25 a page: page 2 shows row 26 of 26; a page past the end shows the last', () => {
    const rows = Array.from({ length: 26 }, (_, index) => profile(`p${index}`));
    expect(pageOf(rows, 2, 25)).toMatchObject({ start: 26, end: 26, total: 26, pages: 2, page: 2 });
    expect(pageOf(rows, 9, 25).page).toBe(2);
    expect(pageOf([], 1, 25)).toMatchObject({ start: 0, end: 0, pages: 1 });
  });

  it('a stored column list loses unknown keys', () => {
    expect(visibleColumnsFrom(['name', 'foo'])).toEqual(['name']);
    expect(visibleColumnsFrom(undefined)).toContain('duration');
  });
});
