import { useEffect, useState } from 'react';
import { invoke, isInShell, listen, type EventEnvelope } from './bridge';

// The events the back end pushes; the page shows the latest of them.
const BACKEND_EVENTS = [
  'roasting:data',
  'roasting:status',
  'replay:progress',
  'register-scan:status',
  'register-scan:snapshot',
  'register-scan:change',
] as const;
const SHOWN_EVENTS = 20;

type Answer = { state: 'waiting' } | { state: 'ok'; value: unknown } | { state: 'failed'; error: string };

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function App() {
  const [answer, setAnswer] = useState<Answer>({ state: 'waiting' });
  const [events, setEvents] = useState<Array<{ seq: number; envelope: EventEnvelope }>>([]);

  useEffect(() => {
    invoke('ai_model_status').then(
      (value) => {
        console.info(`[app] ai_model_status answered: ${JSON.stringify(value)}`);
        setAnswer({ state: 'ok', value });
      },
      (error) => {
        console.info(`[app] ai_model_status failed: ${failureText(error)}`);
        setAnswer({ state: 'failed', error: failureText(error) });
      },
    );
  }, []);

  useEffect(() => {
    let ended = false;
    let seq = 0;
    const unlisteners: Array<() => void> = [];
    for (const name of BACKEND_EVENTS) {
      listen(name, (envelope) => setEvents((shown) => [{ seq: ++seq, envelope }, ...shown].slice(0, SHOWN_EVENTS))).then(
        (unlisten) => (ended ? unlisten() : unlisteners.push(unlisten)),
        (error) => console.warn(`[app] Failed to subscribe to ${name}:`, failureText(error)),
      );
    }
    return () => {
      ended = true;
      unlisteners.forEach((unlisten) => unlisten());
    };
  }, []);

  return (
    <main className="scaffold">
      <h1>Brimvale</h1>
      <p data-testid="shell">{isInShell() ? 'Connected to the Brimvale back end.' : 'Not running inside Brimvale.'}</p>
      <section>
        <h2>ai_model_status</h2>
        <pre data-testid="command-answer" data-state={answer.state}>
          {answer.state === 'waiting' ? '…' : answer.state === 'ok' ? JSON.stringify(answer.value) : answer.error}
        </pre>
      </section>
      <section>
        <h2>Events</h2>
        <ul data-testid="events">
          {events.map(({ seq, envelope }) => (
            <li key={seq}>
              <code>{envelope.event}</code> {JSON.stringify(envelope.payload)}
            </li>
          ))}
        </ul>
      </section>
    </main>
  );
}
