import { invoke } from '../bridge';

// SQL travels with numbered parameters (?1, ?2 …) as JSON values; callers pass
// booleans as 1/0 and lists or objects as their own JSON text.
export type SqlValue = string | number | boolean | null;
export interface SqlStatement {
  sql: string;
  params: SqlValue[];
}
export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}
export type DbRow = Record<string, SqlValue>;

export function dbQuery<T = DbRow>(sql: string, params: SqlValue[] = []): Promise<T[]> {
  return invoke<T[]>('db_query', { request: { sql, params } });
}

export function dbExecute(sql: string, params: SqlValue[] = []): Promise<ExecuteResult> {
  return invoke<ExecuteResult>('db_execute', { request: { sql, params } });
}

/** All statements in one transaction: they commit or fail together. */
export function dbExecuteBatch(statements: SqlStatement[]): Promise<ExecuteResult[]> {
  return invoke<ExecuteResult[]>('db_execute_batch', { statements });
}
