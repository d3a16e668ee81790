// Switching the active roaster: at most one row is active, and the change is
// one transaction so the table never holds zero or two active rows midway.
import type { SqlStatement } from '../bindings/database';
import { ACTIVATE_ROASTER_SQL, DEACTIVATE_OTHER_ROASTERS_SQL, type RoasterRecord } from '../model/roasterRecord';

export interface Activation {
  statements: SqlStatement[];
  /** The list after the change: the record active, every formerly active one inactive, all at `now`. */
  roasters: RoasterRecord[];
  /** The records whose active flag changed, to push to the hosted service. */
  changed: RoasterRecord[];
}

export function activationOf(roasters: RoasterRecord[], record: RoasterRecord, now: string): Activation {
  const statements: SqlStatement[] = [{ sql: DEACTIVATE_OTHER_ROASTERS_SQL, params: [record.id, now] }];
  const changed: RoasterRecord[] = [];
  const next = roasters.map((roaster) => {
    if (roaster.id === record.id) return roaster;
    if (!roaster.isActive) return roaster;
    const inactive = { ...roaster, isActive: false, updatedAt: now };
    changed.push(inactive);
    return inactive;
  });
  const active = { ...record, isActive: true, updatedAt: now };
  statements.push({ sql: ACTIVATE_ROASTER_SQL, params: [record.id, now] });
  changed.push(active);
  const inList = next.some((roaster) => roaster.id === record.id);
  return {
    statements,
    roasters: inList ? next.map((roaster) => (roaster.id === record.id ? active : roaster)) : [active, ...next],
    changed,
  };
}
