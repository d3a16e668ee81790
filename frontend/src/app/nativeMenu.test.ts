// @vitest-environment happy-dom
import '../i18n';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({ setAppMenu: vi.fn(), onMenuItemClick: vi.fn(), confirmDialog: vi.fn(), exitProcess: vi.fn() }));
vi.mock('../bindings/shell', () => shell);

import { installNativeMenu, isQuitShortcut } from './nativeMenu';

let clicked: (id: string) => void = () => {};
beforeEach(() => {
  shell.setAppMenu.mockReset().mockResolvedValue(undefined);
  shell.onMenuItemClick.mockReset().mockImplementation(async (handler: (id: string) => void) => {
    clicked = handler;
    return () => {};
  });
});

describe('native menu', () => {
  it('installs the menu "main" with its fixed titles and the translated quit item', async () => {
    await expect(installNativeMenu()).resolves.toBe(true);
    const [id, entries] = shell.setAppMenu.mock.calls[0];
    expect(id).toBe('main');
    expect(entries.map((entry: { id: string; text: string }) => [entry.id, entry.text])).toEqual([
      ['app', 'Brimvale Vorel'],
      ['file', '파일'],
      ['edit', '편집'],
      ['window', '윈도우'],
    ]);
    expect(entries[0].items[1]).toEqual({ id: 'quit', text: 'Quit', accelerator: 'CmdOrCtrl+Q' });
    expect(entries[1].items[0]).toEqual({ id: 'import', text: '불러오기', items: [{ id: 'import_artisan', text: 'Artisan .alog' }] });
  });

  it('fails quietly where the shell has no menu', async () => {
    shell.setAppMenu.mockRejectedValue('plugin:menu|new is not supported by this shell');
    await expect(installNativeMenu()).resolves.toBe(false);
  });

  it('the import entry raises "app:open-file"; quit asks first', async () => {
    const opened = vi.fn();
    const target = { dispatchEvent: opened };
    vi.stubGlobal('window', target);
    shell.confirmDialog.mockResolvedValue(false);
    await installNativeMenu();
    clicked('import_artisan');
    expect(opened.mock.calls[0][0].type).toBe('app:open-file');
    clicked('quit');
    await Promise.resolve();
    expect(shell.confirmDialog).toHaveBeenCalledTimes(1);
    expect(shell.exitProcess).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });

  it.each([
    [{ ctrlKey: true, key: 'q' }, true],
    [{ metaKey: true, key: 'q' }, true],
    [{ ctrlKey: true, key: 'Q' }, false],
    [{ key: 'q' }, false],
  ])('%o is the quit shortcut: %s', (keys, expected) => {
    expect(isQuitShortcut({ ctrlKey: false, metaKey: false, ...keys } as KeyboardEvent)).toBe(expected);
  });
});
