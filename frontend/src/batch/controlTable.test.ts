import { describe, expect, it } from 'vitest';
import { buildControlRows } from './controlTable';

const points = [0, 10, 20, 30].map((t) => ({ sessionId: 's', timestamp: t, bt: 100 + t, et: 200 + 2 * t, ror: t === 20 ? 6 : null }));

describe('control change table', () => {
  it('carries values forward, keeps only rows that change something, and reads the temperatures of that moment', () => {
    const rows = buildControlRows(
      [
        { sessionId: 's', time: 10.02, power: 60 },
        { sessionId: 's', time: 10.04, airSetpoint: 30 },
        { sessionId: 's', time: 15, power: 60 },
        { sessionId: 's', time: 20, power: 70 },
        { sessionId: 's', time: 25 },
      ],
      points,
    );
    expect(rows.map((r) => [r.time, r.burner, r.air, r.changed.burner, r.changed.air])).toEqual([
      [10, 60, 30, true, true],
      [20, 70, 30, true, false],
    ]);
    expect(rows[1]).toMatchObject({ bt: 120, et: 240, btRor: 6, etRor: 120 });
  });

  it('adds no row for an unknown control code after the first row', () => {
    const rows = buildControlRows([{ sessionId: 's', time: 1, power: 5 }, { sessionId: 's', time: 2 }], points);
    expect(rows).toHaveLength(1);
  });
});
