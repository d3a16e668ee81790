// The beans table: reading its rows and writing bean records.

import { dbExecute, dbQuery, type DbRow, type SqlValue } from '../bindings/database';
import { failureText } from '../bindings/failure';
import { useBeanStore, type BeanRecord } from '../stores/beanStore';
import { isoTimestamp } from '../model/profileRows';

export const BEANS_SQL = 'SELECT * FROM beans ORDER BY created_at DESC';
export const BEAN_INSERT_SQL =
  'INSERT INTO beans (id, name, origin, farm, variety, process, grade, altitude, harvest_date, moisture, density, screen_size, supplier, purchase_price, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)';
export const BEAN_UPDATE_SQL =
  'UPDATE beans SET name=?2, origin=?3, farm=?4, variety=?5, process=?6, grade=?7, altitude=?8, harvest_date=?9, moisture=?10, density=?11, screen_size=?12, supplier=?13, purchase_price=?14, notes=?15, updated_at=?16 WHERE id=?1';
export const BEAN_DELETE_SQL = 'DELETE FROM beans WHERE id = ?1';

export type NewBean = Omit<BeanRecord, 'id' | 'createdAt' | 'updatedAt'>;

const text = (value: SqlValue | undefined) => (typeof value === 'string' ? value : undefined);
const number = (value: SqlValue | undefined) => (typeof value === 'number' ? value : undefined);

export function beanFromRow(row: DbRow): BeanRecord {
  return {
    id: String(row.id),
    name: text(row.name) ?? '',
    origin: text(row.origin) ?? '',
    farm: text(row.farm),
    variety: text(row.variety),
    process: text(row.process) ?? '',
    grade: text(row.grade),
    altitude: number(row.altitude),
    harvestDate: text(row.harvest_date),
    moisture: number(row.moisture),
    density: number(row.density),
    screenSize: number(row.screen_size),
    supplier: text(row.supplier),
    purchasePrice: number(row.purchase_price),
    notes: text(row.notes) ?? '',
    createdAt: isoTimestamp(row.created_at),
    updatedAt: isoTimestamp(row.updated_at),
  };
}

function beanParams(bean: NewBean): SqlValue[] {
  return [
    bean.name,
    bean.origin,
    bean.farm ?? null,
    bean.variety ?? null,
    bean.process,
    bean.grade ?? null,
    bean.altitude ?? null,
    bean.harvestDate ?? null,
    bean.moisture ?? null,
    bean.density ?? null,
    bean.screenSize ?? null,
    bean.supplier ?? null,
    bean.purchasePrice ?? null,
    bean.notes,
  ];
}

/** Reads every bean into the store; a failure goes to the store's error. */
export async function loadBeans(): Promise<void> {
  const store = useBeanStore.getState();
  store.setLoading(true);
  try {
    store.setBeans((await dbQuery(BEANS_SQL)).map(beanFromRow));
    store.setLoading(false);
  } catch (error) {
    store.setError(failureText(error));
  }
}

export async function createBean(bean: NewBean): Promise<BeanRecord> {
  const id = crypto.randomUUID();
  const now = new Date().toISOString();
  await dbExecute(BEAN_INSERT_SQL, [id, ...beanParams(bean)]);
  const record = { ...bean, id, createdAt: now, updatedAt: now };
  useBeanStore.getState().addBean(record);
  return record;
}

export async function updateBean(bean: BeanRecord): Promise<BeanRecord> {
  const now = new Date().toISOString();
  await dbExecute(BEAN_UPDATE_SQL, [bean.id, ...beanParams(bean), now]);
  const record = { ...bean, updatedAt: now };
  useBeanStore.getState().updateBean(record);
  return record;
}

export async function deleteBean(id: string): Promise<void> {
  await dbExecute(BEAN_DELETE_SQL, [id]);
  useBeanStore.getState().removeBean(id);
}
