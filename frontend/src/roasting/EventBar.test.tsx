import '../i18n';
import { fireEvent, render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SqlStatement } from '../bindings/database';
import type { RoastEvent } from '../model/roastRecords';
import { useEventStore } from '../stores/eventStore';
import { useRoastingStore } from '../stores/roastingStore';

// The save writes through these: the statements of the last batch are kept.
const saved = vi.hoisted(() => ({ statements: [] as SqlStatement[] }));
vi.mock('../bindings/database', () => ({
  dbExecuteBatch: vi.fn(async (statements: SqlStatement[]) => {
    saved.statements = statements;
    return statements.map(() => ({ rowsAffected: 1, lastInsertId: 0 }));
  }),
  dbExecute: vi.fn(async () => ({ rowsAffected: 1, lastInsertId: 0 })),
}));
vi.mock('../bindings/session', () => ({ sessionStop: vi.fn(async () => null) }));

const { EventBar } = await import('./EventBar');
const { takeRecording } = await import('../batch/useRoastSession');
const { saveRecording, UPDATE_EVENTS_SQL } = await import('../batch/saveRecording');

const button = (container: HTMLElement, type: string) => container.querySelector(`[data-event="${type}"]`)!;

describe('event bar', () => {
  beforeEach(() => useEventStore.getState().clearEvents());

  it.each<[string, RoastEvent, string]>([
    // Label, time from CHARGE, bean temperature, the badge of a detected event.
    ['a bean temperature', { id: 'a', type: 'dry_end', time: 270, bt: 160.4, et: 200, auto: true }, 'DRY4:00160°A'],
    ['a missing bean temperature as a dash, not 0°', { id: 'b', type: 'dry_end', time: 270, et: 200, auto: true }, 'DRY4:00—A'],
  ])('shows an event with %s', (_name, event, shown) => {
    useEventStore.getState().addEvent({ id: 'c', type: 'charge', time: 30, bt: 200, auto: true });
    useEventStore.getState().addEvent(event);
    const { container } = render(<EventBar />);
    expect(button(container, 'dry_end').textContent).toBe(shown);
  });
});

describe('first crack marked by hand and saved', () => {
  const session = { id: 'abcd1234-ffff', startTime: '2026-03-05T10:00:00.000Z', createdAt: '2026-03-05T10:00:00.000Z', updatedAt: '2026-03-05T10:00:00.000Z', notes: '', chargeWeight: 0, roasterId: 'r1' };
  const byBar = () => fireEvent.click(button(render(<EventBar />).container, 'fc_start'));
  const byHandOver = () => useRoastingStore.getState().markFirstCrack();

  beforeEach(() => {
    useRoastingStore.getState().reset();
    useRoastingStore.getState().startRoasting(session);
    useEventStore.getState().clearEvents();
    useEventStore.getState().addEvent({ id: 'c', type: 'charge', time: 0, bt: 200, et: 230, auto: true });
    useEventStore.getState().addEvent({ id: 't', type: 'tp', time: 60, bt: 95, et: 180, auto: true });
  });

  it.each<[string, () => void, { bt: number | null; et: number | null } | null, Record<string, number>]>([
    ['the event bar, ET probe reading nothing', byBar, { bt: 196, et: null }, { bt: 196 }],
    ['the event bar, BT probe reading nothing', byBar, { bt: null, et: 226 }, { et: 226 }],
    ['the hand-over, ET probe reading nothing', byHandOver, { bt: 196, et: null }, { bt: 196 }],
    ['the event bar, no point recorded yet', byBar, null, { bt: 0, et: 0 }],
    ['the hand-over, no point recorded yet', byHandOver, null, { bt: 0, et: 0 }],
  ])('by %s: events_json keeps a missing reading missing', async (_case, mark, reading, stored) => {
    if (reading) useRoastingStore.getState().addDataPoint({ sessionId: 's1', timestamp: 400, ...reading, ror: 10 });
    mark();
    await saveRecording(takeRecording()!, {}, { deviceInfo: { platform: 'linux', osVersion: '', appVersion: '0.1.0', screenSize: '1x1', connectionMode: 'none', samplingIntervalMs: null, roasterName: null, roasterModel: null, roasterProtocol: null, connectedIp: null }, roaster: null, autoExportAlog: false, exportDir: '' });
    const events = JSON.parse(saved.statements.find((statement) => statement.sql === UPDATE_EVENTS_SQL)!.params[0] as string) as Record<string, unknown>[];
    const { type: _type, time: _time, auto, ...temperatures } = events.find((event) => event.type === 'fc_start')!;
    expect(auto).toBe(false);
    expect(temperatures).toEqual(stored);
  });
});
