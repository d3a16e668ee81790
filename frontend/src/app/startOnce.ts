import { stageRowsWhileRecording } from '../batch/stagedRows';
import { onChannelEnd } from '../bridge';
import { failureText } from '../bindings/failure';
import { endLiveState } from '../connection/pageCutOff';
import { closeWindow, destroyWindow, onCloseRequested } from '../bindings/shell';
import { loadSettingsAtStart } from '../stores/settingsPersistence';
import { installNativeMenu, isQuitShortcut } from './nativeMenu';
import { confirmQuit, createCloseGuard } from './quit';

let started = false;

/** Start-up work that runs once per page load, however often the root mounts. */
export function startShellOnce(): void {
  if (started) return;
  started = true;
  stageRowsWhileRecording();
  onChannelEnd(endLiveState);
  loadSettingsAtStart().catch((error) => console.warn('[settings-sync] load at start failed:', failureText(error)));
  void installNativeMenu().then((shown) => {
    if (shown) return;
    // Without the native menu the page answers the quit accelerator itself.
    window.addEventListener('keydown', (event) => {
      if (!isQuitShortcut(event)) return;
      event.preventDefault();
      void confirmQuit().catch(() => {});
    });
  });
  const guard = createCloseGuard(closeWindow, destroyWindow);
  onCloseRequested(() => void guard().catch(() => {})).catch(() => {
    // No shell, no window to guard.
  });
}
