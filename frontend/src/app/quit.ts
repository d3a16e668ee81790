import i18n from 'i18next';
import { confirmDialog, exitProcess } from '../bindings/shell';

function askToQuit(): Promise<boolean> {
  return confirmDialog(i18n.t('common:quitConfirm'), { title: i18n.t('common:quit'), kind: 'warning' });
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
