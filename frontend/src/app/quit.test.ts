// @vitest-environment happy-dom
import '../i18n';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({ confirmDialog: vi.fn(), exitProcess: vi.fn() }));
vi.mock('../bindings/shell', () => shell);
const saveRequest = vi.hoisted(() => ({ requestRoastSave: vi.fn() }));
vi.mock('../roasting/saveRequest', () => saveRequest);

import { useRoastingStore } from '../stores/roastingStore';
import { confirmQuit, createCloseGuard } from './quit';

beforeEach(() => {
  useRoastingStore.setState({ isRoasting: false, currentSession: null });
  saveRequest.requestRoastSave.mockReset();
  shell.confirmDialog.mockReset();
  shell.exitProcess.mockReset().mockResolvedValue(null);
});

describe('quit confirmation', () => {
  it.each([
    [true, 1],
    [false, 0],
  ])('confirmed %s ends the process %i time(s) with 0', async (answer, exits) => {
    shell.confirmDialog.mockResolvedValue(answer);
    await confirmQuit();
    expect(shell.confirmDialog).toHaveBeenCalledWith('Are you sure you want to quit?', { title: 'Quit', kind: 'warning' });
    expect(shell.exitProcess).toHaveBeenCalledTimes(exits);
    if (exits) expect(shell.exitProcess).toHaveBeenCalledWith(0);
  });
});

describe('quitting with a roast at risk', () => {
  const SAVE_FIRST = 'A roast is being recorded and is not saved. Save it before quitting?';
  it.each([
    ['being recorded', { isRoasting: true }],
    ['stopped and not saved', { currentSession: { id: 's-1', saved: false } }],
  ])('a roast %s: "save first" cancels the quit and opens the save dialog on the live page', async (_case, state) => {
    useRoastingStore.setState(state as never);
    const navigations: unknown[] = [];
    const listener = (event: Event) => navigations.push((event as CustomEvent).detail);
    window.addEventListener('app:navigate', listener);
    shell.confirmDialog.mockResolvedValueOnce(true);
    await confirmQuit();
    window.removeEventListener('app:navigate', listener);
    expect(shell.confirmDialog).toHaveBeenCalledWith(SAVE_FIRST, { title: 'Quit', kind: 'warning' });
    expect(shell.exitProcess).not.toHaveBeenCalled();
    expect(navigations).toEqual(['roasting']);
    expect(saveRequest.requestRoastSave).toHaveBeenCalledTimes(1);
  });

  it('declining to save asks once more whether to lose the roast, and quits only when confirmed', async () => {
    useRoastingStore.setState({ isRoasting: true });
    shell.confirmDialog.mockResolvedValueOnce(false).mockResolvedValueOnce(true);
    await confirmQuit();
    expect(shell.confirmDialog).toHaveBeenLastCalledWith('Quit without saving? The roast will be lost.', { title: 'Quit', kind: 'warning' });
    expect(shell.exitProcess).toHaveBeenCalledWith(0);
    expect(saveRequest.requestRoastSave).not.toHaveBeenCalled();
  });

  it('a saved roast asks only the plain question', async () => {
    useRoastingStore.setState({ currentSession: { id: 's-1', saved: true } as never });
    shell.confirmDialog.mockResolvedValue(false);
    await confirmQuit();
    expect(shell.confirmDialog).toHaveBeenCalledWith('Are you sure you want to quit?', { title: 'Quit', kind: 'warning' });
  });
});

describe('close-request guard', () => {
  it('declining keeps the window and the next request asks again', async () => {
    const close = vi.fn();
    const destroy = vi.fn();
    const guard = createCloseGuard(close, destroy);
    shell.confirmDialog.mockResolvedValue(false);
    await guard();
    await guard();
    expect(shell.confirmDialog).toHaveBeenCalledTimes(2);
    expect(close).not.toHaveBeenCalled();
    expect(destroy).not.toHaveBeenCalled();
  });

  it('confirming closes, and the resulting request destroys the window without a second question', async () => {
    const destroy = vi.fn().mockResolvedValue(null);
    let guard: () => Promise<void> = async () => {};
    const close = vi.fn(() => guard());
    guard = createCloseGuard(close, destroy);
    shell.confirmDialog.mockResolvedValue(true);
    await guard();
    expect(shell.confirmDialog).toHaveBeenCalledTimes(1);
    expect(close).toHaveBeenCalledTimes(1);
    expect(destroy).toHaveBeenCalledTimes(1);
  });

  it('asks once while a dialog is already open', async () => {
    let answer: (value: boolean) => void = () => {};
    shell.confirmDialog.mockReturnValue(new Promise<boolean>((resolve) => (answer = resolve)));
    const guard = createCloseGuard(vi.fn(), vi.fn());
    const first = guard();
    await guard();
    answer(false);
    await first;
    expect(shell.confirmDialog).toHaveBeenCalledTimes(1);
  });
});
