// "Save first" from the quit question: the live page opens its save dialog,
// at once when it is shown, else as soon as it is.
let pending = false;
let open: (() => void) | null = null;

export function requestRoastSave(): void {
  if (open) open();
  else pending = true;
}

/** Taken by the live page while it is shown; returns the release. */
export function takeRoastSaveRequests(handler: () => void): () => void {
  open = handler;
  if (pending) {
    pending = false;
    handler();
  }
  return () => {
    if (open === handler) open = null;
  };
}
