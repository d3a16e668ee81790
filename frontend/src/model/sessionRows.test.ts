import { describe, expect, it } from 'vitest';
import { SESSION_DETAIL_SQL, SESSION_LIST_SQL, decodeSessionDetail, sessionFromRow, withStoredProduct } from './sessionRows';
import type { RoastSession } from './roastSession';

describe('stored session rows', () => {
  it('converts a row, leaving null columns absent and normalising stored times', () => {
    const session = sessionFromRow({
      id: 's1',
      bean_id: '',
      roaster_id: 'r1',
      start_time: '2026-03-05T10:00:00.000Z',
      notes: null,
      name: null,
      roasting_time: 600,
      drop_weight: null,
      roaster_model: 'R5',
      created_at: '2026-03-05 10:00:00',
      updated_at: '2026-03-05 10:10:00',
      synced_at: null,
    });
    expect(session).toEqual({
      id: 's1',
      beanId: '',
      roasterId: 'r1',
      startTime: '2026-03-05T10:00:00.000Z',
      notes: '',
      roastingTime: 600,
      roasterModel: 'R5',
      createdAt: '2026-03-05T10:00:00Z',
      updatedAt: '2026-03-05T10:10:00Z',
    });
  });

  it('lists metadata only, never the JSON columns nor the product stored behind them', () => {
    expect(SESSION_LIST_SQL).not.toMatch(/s\.\*|_json|device_info|product_/);
    expect(SESSION_LIST_SQL).toContain('WHERE s.deleted_at IS NULL');
    expect(SESSION_DETAIL_SQL).toMatch(/product_id, product_name FROM/);
  });

  it.each([
    ['a stored product', { product_id: 'p1', product_name: 'House' }, { productId: 'p1', productName: 'House' }],
    ['a stored row without product', { product_id: null, product_name: null }, {}],
    ['a row read without product columns', {}, undefined],
  ])('reads the product of %s with the detail', (_case, columns, product) => {
    expect(decodeSessionDetail({ data_points_json: '[]', ...columns }, 's1').product).toEqual(product);
  });

  it('gives the record the stored product, or leaves it when the detail did not read one', () => {
    const session: RoastSession = { id: 's1', startTime: '', createdAt: '', updatedAt: '', notes: '', productId: 'old', productName: 'Old' };
    const detail = decodeSessionDetail({ product_id: 'p2', product_name: null }, 's1');
    expect(withStoredProduct(session, detail)).toEqual({ id: 's1', startTime: '', createdAt: '', updatedAt: '', notes: '', productId: 'p2' });
    expect(withStoredProduct(session, decodeSessionDetail({}, 's1'))).toBe(session);
  });

  it('reads each JSON column on its own, so one damaged column empties only itself', () => {
    const detail = decodeSessionDetail(
      {
        data_points_json: '[[0,180,220,null,null,null,null,null]]',
        control_events_json: '{not json',
        events_json: '[{"type":"charge","time":0,"bt":180,"auto":false}]',
        phases_json: null,
      },
      's1',
    );
    expect([detail.dataPoints.length, detail.controlEvents.length, detail.events.length, detail.phases.length]).toEqual([1, 0, 1, 0]);
    expect(decodeSessionDetail(undefined, 's1').dataPoints).toEqual([]);
  });
});
