// Runs the two curve imports for the life of the page: the native menu's
// "app:open-file" loads a reference curve, Ctrl/Cmd+B a background curve.

import { useEffect } from 'react';
import { useBackgroundImport, useReferenceImport } from './useCurveImports';

export function CurveImportHost() {
  const { importReference } = useReferenceImport();
  const { importBackground } = useBackgroundImport();

  useEffect(() => {
    const onOpenFile = () => void importReference();
    const onKey = (event: KeyboardEvent) => {
      // Only the lower-case "b": Ctrl+Shift+B ("B") is left to the page.
      if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key === 'b') {
        event.preventDefault();
        void importBackground();
      }
    };
    window.addEventListener('app:open-file', onOpenFile);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('app:open-file', onOpenFile);
      window.removeEventListener('keydown', onKey);
    };
  }, [importReference, importBackground]);

  return null;
}
