import i18n from 'i18next';
import { currentSession } from '../batch/useRoastSession';
import { confirmDialog, exitProcess } from '../bindings/shell';
import { requestRoastSave } from '../roasting/saveRequest';
import { useRoastingStore } from '../stores/roastingStore';

/** A roast being recorded, or stopped and not yet stored. */
function roastAtRisk(): boolean {
  const session = currentSession();
  return useRoastingStore.getState().isRoasting || (session !== null && session.saved !== true);
}

// With a roast at risk the question names it and offers to save first, which
// cancels the quit and opens the save dialog; declined, a second question
// makes losing the roast a choice of its own.
async function askToQuit(): Promise<boolean> {
  const question = (key: string) => confirmDialog(i18n.t(key), { title: i18n.t('common:quit'), kind: 'warning' });
  if (!roastAtRisk()) return question('common:quitConfirm');
  if (await question('common:quitSaveFirst')) {
    window.dispatchEvent(new CustomEvent('app:navigate', { detail: 'roasting' }));
    requestRoastSave();
    return false;
  }
  return question('common:quitDiscardRoast');
}

/** Menu item "quit" and its accelerator: ends the process with 0 once the operator confirms. */
export async function confirmQuit(): Promise<void> {
  if (await askToQuit()) await exitProcess(0);
}

/**
 * Holds back every close request of the window and asks first. A confirmed
 * close lets the next request through, which destroys the window.
 */
export function createCloseGuard(closeConfirmed: () => Promise<unknown>, destroy: () => Promise<unknown>) {
  let confirmed = false;
  let asking = false;
  return async function onCloseRequested(): Promise<void> {
    if (confirmed) {
      await destroy();
      return;
    }
    if (asking) return;
    asking = true;
    try {
      if (!(await askToQuit())) return;
      confirmed = true;
      await closeConfirmed();
    } finally {
      asking = false;
    }
  };
}
