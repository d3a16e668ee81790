// The splash in index.html covers the page until the interface has painted:
// two animation frames after the first render it fades out (0.4 s) and is
// then removed. A script error before that (a module that throws while
// loading, a failing first render) would leave it spinning for ever: the
// splash then shows the error's text instead.
const FADE_MS = 400;

let started = false;

function showStartFailure(event: ErrorEvent): void {
  const splash = document.getElementById('splash');
  if (started || !splash) return;
  const reason: unknown = event.error;
  const text = reason instanceof Error ? `${reason.name}: ${reason.message}` : event.message || String(reason);
  const heading = document.createElement('p');
  // Fixed English: the translation layer may be what failed.
  heading.textContent = 'The interface could not start.';
  heading.style.cssText = 'font: 600 15px system-ui, sans-serif; color: #e84a00; margin: 0 0 12px';
  const detail = document.createElement('pre');
  detail.textContent = text;
  detail.setAttribute('role', 'alert');
  detail.style.cssText = 'font: 13px ui-monospace, monospace; color: #9ca3af; white-space: pre-wrap; max-width: 80vw; margin: 0';
  splash.replaceChildren(heading, detail);
}

if (typeof window !== 'undefined') window.addEventListener('error', showStartFailure);

export function hideSplash(): void {
  const splash = document.getElementById('splash');
  if (!splash) return;
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      started = true;
      window.removeEventListener('error', showStartFailure);
      splash.classList.add('hide');
      setTimeout(() => splash.remove(), FADE_MS);
    }),
  );
}
