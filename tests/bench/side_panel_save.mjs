// Presses the side panel's Save in the page and resolves, in page time, with
// the milliseconds until the recording's row is written (the stop logs
// "[stopSession] DB saved") and that log line.
export function timeSidePanelSave(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const log = console.log;
        let started = 0;
        console.log = (...args) => {
          log(...args);
          const text = String(args[0]);
          if (text.startsWith('[stopSession] DB saved')) {
            console.log = log;
            resolve({ ms: performance.now() - started, line: text });
          }
        };
        const button = [...document.querySelectorAll('[data-testid="side-panel"] button')].find((b) => b.textContent?.trim() === 'Save');
        started = performance.now();
        button.click();
      }),
  );
}
