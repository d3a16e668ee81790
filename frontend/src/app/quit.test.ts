// @vitest-environment happy-dom
import '../i18n';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({ confirmDialog: vi.fn(), exitProcess: vi.fn() }));
vi.mock('../bindings/shell', () => shell);

import { confirmQuit, createCloseGuard } from './quit';

beforeEach(() => {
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
