import i18n from 'i18next';
import { onMenuItemClick, setAppMenu, type MenuEntry } from '../bindings/shell';
import { confirmQuit } from './quit';

// Titles other than the quit item are fixed in every language; the quit item
// keeps the language the menu was built in.
function menuEntries(): MenuEntry[] {
  return [
    { id: 'app', text: 'Brimvale Vorel', items: [{ item: 'Separator' }, { id: 'quit', text: i18n.t('common:quit'), accelerator: 'CmdOrCtrl+Q' }] },
    { id: 'file', text: '파일', items: [{ id: 'import', text: '불러오기', items: [{ id: 'import_artisan', text: 'Artisan .alog' }] }] },
    { id: 'edit', text: '편집', items: [{ item: 'Cut' }, { item: 'Copy' }, { item: 'Paste' }, { item: 'SelectAll' }] },
    { id: 'window', text: '윈도우', items: [{ item: 'Minimize' }, { item: 'CloseWindow' }] },
  ];
}

function onMenuItem(itemId: string): void {
  if (itemId === 'quit') void confirmQuit().catch(() => {});
  else if (itemId === 'import_artisan') window.dispatchEvent(new Event('app:open-file'));
}

/**
 * Builds and installs the application menu once. Resolves true when the
 * shell shows it; false where there is none (browser mode), and the page
 * then answers the quit accelerator itself.
 */
export async function installNativeMenu(): Promise<boolean> {
  try {
    await onMenuItemClick(onMenuItem);
    await setAppMenu('main', menuEntries());
    return true;
  } catch {
    return false;
  }
}

/** Ctrl+Q or Cmd+Q, for pages without the native menu. */
export function isQuitShortcut(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && event.key === 'q';
}
