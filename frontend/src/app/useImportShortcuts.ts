import { useEffect } from 'react';

/**
 * The menu's "app:open-file" starts the reference import; Ctrl+B or Cmd+B
 * (lower-case b only, so Ctrl+Shift+B does nothing) the background import.
 */
export function useImportShortcuts(importReference: () => void, importBackground: () => void): void {
  useEffect(() => {
    const onOpenFile = () => importReference();
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key !== 'b') return;
      event.preventDefault();
      importBackground();
    };
    window.addEventListener('app:open-file', onOpenFile);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('app:open-file', onOpenFile);
      window.removeEventListener('keydown', onKey);
    };
  }, [importReference, importBackground]);
}
