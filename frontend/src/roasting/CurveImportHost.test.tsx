import { render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const imports = vi.hoisted(() => ({ reference: vi.fn(), background: vi.fn() }));
vi.mock('./useCurveImports', () => ({
  useReferenceImport: () => ({ importReference: imports.reference }),
  useBackgroundImport: () => ({ importBackground: imports.background }),
}));
const { CurveImportHost } = await import('./CurveImportHost');

beforeEach(() => {
  imports.reference.mockReset().mockResolvedValue(undefined);
  imports.background.mockReset().mockResolvedValue(undefined);
});

describe('CurveImportHost', () => {
  it.each<[string, KeyboardEventInit, boolean]>([
    ['Ctrl+B imports a background curve', { key: 'b', ctrlKey: true }, true],
    ['Cmd+B imports a background curve', { key: 'b', metaKey: true }, true],
    ['Ctrl+Shift+B does not', { key: 'B', ctrlKey: true, shiftKey: true }, false],
    ['Cmd+Shift+B does not', { key: 'B', metaKey: true, shiftKey: true }, false],
    ['B alone does not', { key: 'b' }, false],
    ['Ctrl+Alt+B does not', { key: 'b', ctrlKey: true, altKey: true }, false],
    ['Ctrl+N does not', { key: 'n', ctrlKey: true }, false],
  ])('%s', (_name, init, imports_) => {
    render(<CurveImportHost />);
    const event = new KeyboardEvent('keydown', { ...init, cancelable: true });
    window.dispatchEvent(event);
    expect(imports.background).toHaveBeenCalledTimes(imports_ ? 1 : 0);
    // The browser's own action for the shortcut is suppressed only when it is ours.
    expect(event.defaultPrevented).toBe(imports_);
    expect(imports.reference).not.toHaveBeenCalled();
  });

  it('imports a reference curve on "app:open-file" and stops listening when it ends', () => {
    const { unmount } = render(<CurveImportHost />);
    window.dispatchEvent(new Event('app:open-file'));
    expect(imports.reference).toHaveBeenCalledTimes(1);
    unmount();
    window.dispatchEvent(new Event('app:open-file'));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'b', ctrlKey: true }));
    expect(imports.reference).toHaveBeenCalledTimes(1);
    expect(imports.background).not.toHaveBeenCalled();
  });
});
