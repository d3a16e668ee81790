import { useCallback, useEffect, useState } from 'react';
import i18n from 'i18next';
import { isInShell } from '../bridge';
import { dbExecute, dbExecuteBatch, dbQuery } from '../bindings/database';
import { failureText } from '../bindings/failure';
import { pushRoasterToCloud, softDeleteRoasterInCloud, syncRoasters as syncWithService, type RoasterSyncResult } from '../cloud/roasterSync';
import { useRoasterStore } from '../stores/roasterStore';
import { activationOf } from './roasterActivation';
import {
  createRoasterStatement,
  DELETE_ROASTER_SQL,
  LOAD_ROASTERS_SQL,
  roasterFromRow,
  updateRoasterStatement,
  type NewRoaster,
  type RoasterRecord,
} from '../model/roasterRecord';

const store = () => useRoasterStore.getState();

function requireShell(key: 'save' | 'update' | 'delete' | 'sync') {
  if (!isInShell()) throw new Error(i18n.t(`roaster:desktopOnly.${key}`));
}

export async function loadRoasters(): Promise<void> {
  if (!isInShell()) {
    store().setRoasters([]);
    return;
  }
  store().setLoading(true);
  try {
    store().setRoasters((await dbQuery(LOAD_ROASTERS_SQL)).map(roasterFromRow));
    store().setLoading(false);
  } catch (failure) {
    store().setError(failureText(failure));
  }
}

export async function createRoaster(roaster: NewRoaster): Promise<RoasterRecord> {
  requireShell('save');
  const now = new Date().toISOString();
  const record: RoasterRecord = { ...roaster, id: crypto.randomUUID(), createdAt: now, updatedAt: now };
  const statement = createRoasterStatement(record);
  await dbExecute(statement.sql, statement.params);
  store().addRoaster(record);
  void pushRoasterToCloud(record);
  return record;
}

export async function updateRoaster(roaster: RoasterRecord): Promise<RoasterRecord> {
  requireShell('update');
  const record = { ...roaster, updatedAt: new Date().toISOString() };
  const statement = updateRoasterStatement(record);
  await dbExecute(statement.sql, statement.params);
  store().updateRoaster(record);
  void pushRoasterToCloud(record);
  return record;
}

export async function deleteRoaster(id: string): Promise<void> {
  requireShell('delete');
  await dbExecute(DELETE_ROASTER_SQL, [id]);
  store().removeRoaster(id);
  void softDeleteRoasterInCloud(id);
}

/** Makes the roaster the only active one, or switches it off when it is active. */
export async function toggleRoaster(roaster: RoasterRecord): Promise<void> {
  requireShell('update');
  if (roaster.isActive) {
    await updateRoaster({ ...roaster, isActive: false });
    return;
  }
  const activation = activationOf(store().roasters, roaster, new Date().toISOString());
  await dbExecuteBatch(activation.statements);
  for (const changed of activation.changed) void pushRoasterToCloud(changed);
  store().setRoasters(activation.roasters);
}

/** Two-way synchronisation with the service; the merged list replaces the store's, which the auto-connect watches. */
export async function syncRoasters(): Promise<RoasterSyncResult> {
  requireShell('sync');
  const { result, roasters } = await syncWithService(store().roasters);
  store().setRoasters(roasters);
  return result;
}

/** The roasters, loaded when the hook starts, and the operations on them. */
export function useRoasters() {
  const roasters = useRoasterStore((state) => state.roasters);
  const selectedRoaster = useRoasterStore((state) => state.selectedRoaster);
  const isLoading = useRoasterStore((state) => state.isLoading);
  const storeError = useRoasterStore((state) => state.error);
  const selectRoaster = useRoasterStore((state) => state.selectRoaster);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [isSyncing, setSyncing] = useState(false);

  const sync = useCallback(async () => {
    setSyncing(true);
    try {
      return await syncRoasters();
    } finally {
      setSyncing(false);
    }
  }, []);

  const load = useCallback(async () => {
    try {
      await loadRoasters();
      setLoadError(null);
    } catch (failure) {
      setLoadError(failureText(failure));
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  return {
    roasters,
    selectedRoaster,
    isLoading,
    isSyncing,
    error: storeError ?? loadError,
    loadRoasters: load,
    createRoaster,
    updateRoaster,
    deleteRoaster,
    toggleRoaster,
    syncRoasters: sync,
    selectRoaster,
  };
}
