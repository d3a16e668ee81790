// The splash in index.html covers the page until the interface has painted:
// two animation frames after the first render it fades out (0.4 s) and is
// then removed.
const FADE_MS = 400;

export function hideSplash(): void {
  const splash = document.getElementById('splash');
  if (!splash) return;
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      splash.classList.add('hide');
      setTimeout(() => splash.remove(), FADE_MS);
    }),
  );
}
