// The shell's built-in operations the interface uses, each a `plugin:` call
// checked against the access list.
//
// Two contracts with the shell live here:
// - the native menu: `plugin:menu|new` takes {kind: "Menu", options: {id, items}}
//   where an item is a submenu {id, text, items}, a command {id, text, accelerator?},
//   or a system item {item: "Separator" | "Cut" | "Copy" | "Paste" | "SelectAll" |
//   "Minimize" | "CloseWindow"}; it answers the menu's resource id, which
//   `plugin:menu|set_as_app_menu` installs ({rid}). A chosen command arrives as
//   the event "menu:item-click" with the command's id as payload.
// - the close request: closing the window emits "window:close-requested" and
//   leaves the window open; the page ends it with `plugin:window|destroy`.
import { invoke, listen, type UnlistenFn } from '../bridge';

export interface FileFilter {
  name: string;
  extensions: string[];
}

export const ARTISAN_LOG_FILTER: FileFilter = { name: 'Artisan Log', extensions: ['alog', 'json'] };

/** A chosen path as the back end expects it: a "file://" address becomes a plain, decoded path. */
export function toFilePath(chosen: string): string {
  return chosen.startsWith('file://') ? decodeURIComponent(chosen.slice('file://'.length)) : chosen;
}

/** The file-open dialog; resolves with the chosen path, or null when the operator cancels. */
export async function openFileDialog(filters: FileFilter[], title?: string): Promise<string | null> {
  const chosen = await invoke<string | string[] | null>('plugin:dialog|open', {
    options: { filters, multiple: false, directory: false, ...(title ? { title } : {}) },
  });
  const path = Array.isArray(chosen) ? chosen[0] : chosen;
  return path ? toFilePath(path) : null;
}

/** The folder picker; resolves with the chosen folder, or null when the operator cancels. */
export async function openFolderDialog(defaultPath?: string): Promise<string | null> {
  const chosen = await invoke<string | string[] | null>('plugin:dialog|open', {
    options: { directory: true, multiple: false, ...(defaultPath ? { defaultPath } : {}) },
  });
  const path = Array.isArray(chosen) ? chosen[0] : chosen;
  return path ? toFilePath(path) : null;
}

export type DialogKind = 'info' | 'warning' | 'error';

/** The system's confirm dialog; true when the operator confirms. */
export async function confirmDialog(message: string, options: { title?: string; kind?: DialogKind } = {}) {
  return (await invoke<boolean>('plugin:dialog|confirm', { message, ...options })) === true;
}

export const exitProcess = (code = 0) => invoke<null>('plugin:process|exit', { code });

export const setWindowTheme = (theme: 'light' | 'dark') => invoke<null>('plugin:window|set_theme', { value: theme });
export const closeWindow = () => invoke<null>('plugin:window|close', { label: 'main' });
export const destroyWindow = () => invoke<null>('plugin:window|destroy', { label: 'main' });

export function onCloseRequested(handler: () => void): Promise<UnlistenFn> {
  return listen('window:close-requested', () => handler());
}

export type MenuEntry =
  | { id: string; text: string; items: MenuEntry[] }
  | { id: string; text: string; accelerator?: string }
  | { item: 'Separator' | 'Cut' | 'Copy' | 'Paste' | 'SelectAll' | 'Minimize' | 'CloseWindow' };

/** Builds a menu and installs it as the application menu. */
export async function setAppMenu(id: string, items: MenuEntry[]): Promise<void> {
  const rid = await invoke<number>('plugin:menu|new', { kind: 'Menu', options: { id, items } });
  await invoke<null>('plugin:menu|set_as_app_menu', { rid });
}

export function onMenuItemClick(handler: (itemId: string) => void): Promise<UnlistenFn> {
  return listen<string>('menu:item-click', (envelope) => handler(envelope.payload));
}

const TEMPORARY_DIRECTORY = 12;
export const temporaryDirectory = () =>
  invoke<string>('plugin:path|resolve_directory', { directory: TEMPORARY_DIRECTORY });

/** Light impact feedback on a control press; the access list refuses it, which callers ignore. */
export const hapticImpact = () => invoke<null>('plugin:haptics|impact_feedback', { style: 'light' });
