// The page's only way to the back end: named calls and event subscriptions
// over one wire protocol. Inside the native window it travels through the
// web view's script message handler "brimvale" (replies come back through
// window.__brimvaleReceive); in browser mode through the loopback WebSocket
// at /ipc, authenticated by the per-launch token as its subprotocol.
//
//   call   {"id":n,"cmd":"<name>","args":{...}}
//   reply  {"id":n,"ok":true,"value":<json>} | {"id":n,"ok":false,"error":<json>}
//   event  {"event":"<name>","id":<n>,"payload":<json>}
//
// Every event reaches the page; the bridge hands it to the handlers
// subscribed to its name.
//
// In browser mode the socket can close for good (only one page is served at
// a time; a newer page or a restart of brimvale ends this one). The bridge
// then rejects every call with a ChannelClosedError and tells the listeners
// of onChannelEnd why; it never opens another socket.

import { browserDialog, isDialogCommand } from './browserDialogs';

export interface EventEnvelope<T = unknown> {
  event: string;
  id: number;
  payload: T;
}
export type EventHandler<T = unknown> = (envelope: EventEnvelope<T>) => void;
export type UnlistenFn = () => void;

interface NativeHandler {
  postMessage(text: string): void;
}
interface Channel {
  send(text: string): void;
}
interface PendingCall {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, NativeHandler | undefined> };
    __brimvaleReceive?: (text: string) => void;
  }
}

/**
 * Why the channel to brimvale closed: "replaced" when a newer page took over,
 * "ended" when the connection just stopped (brimvale stopped, restarted or
 * was killed), "closed" when brimvale closed it for another reason.
 */
export interface ChannelEnd {
  cause: 'replaced' | 'ended' | 'closed';
  code: number;
}

/** The rejection of every call once the channel has closed. */
export class ChannelClosedError extends Error {
  constructor(
    readonly end: ChannelEnd,
    reason: string,
  ) {
    super(`The connection to Brimvale was closed (code ${end.code})${reason ? `: ${reason}` : ''}`);
    this.name = 'ChannelClosedError';
  }
}

// The code brimvale's loopback server closes a page with when a newer page
// takes over. A process that ends sends no close frame: the browser reports
// 1006 (abnormal closure).
const REPLACED_CLOSE_CODE = 4000;
const ABNORMAL_CLOSE_CODE = 1006;

function channelEndOf(code: number): ChannelEnd {
  const cause = code === REPLACED_CLOSE_CODE ? 'replaced' : code === ABNORMAL_CLOSE_CODE ? 'ended' : 'closed';
  return { cause, code };
}

const TOKEN_KEY = 'brimvale-token';
const TOKEN_FRAGMENT = /^#token=([0-9a-f]{64})$/;

const pending = new Map<number, PendingCall>();
const handlers = new Map<string, Map<number, EventHandler>>();  // by event name, then subscription id
let nextCallId = 1;
let channel: Channel | null = null;
let ended: ChannelEnd | null = null;
const endListeners = new Set<() => void>();
// The token is read once, at load, so it leaves the address bar (and with it
// the history and any bookmark) before anything else runs.
const token = takeToken();

function takeToken(): string | null {
  if (typeof window === 'undefined' || nativeHandler()) return null;
  const match = TOKEN_FRAGMENT.exec(window.location.hash);
  if (match) {
    window.sessionStorage.setItem(TOKEN_KEY, match[1]);
    window.history.replaceState(window.history.state, '', window.location.pathname + window.location.search);
    return match[1];
  }
  return window.sessionStorage.getItem(TOKEN_KEY);
}

function nativeHandler(): NativeHandler | undefined {
  return typeof window === 'undefined' ? undefined : window.webkit?.messageHandlers?.brimvale;
}

/** True when the page runs inside the native window or was opened by brimvale's browser mode. */
export function isInShell(): boolean {
  return nativeHandler() !== undefined || token !== null;
}

/** Calls a back-end command; resolves with its JSON value, rejects with its error value. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!nativeHandler() && isDialogCommand(cmd)) {
    // The loopback server cannot show a window: the page asks the operator itself.
    try {
      return Promise.resolve(browserDialog(cmd, args) as T);
    } catch (error) {
      return Promise.reject(error);
    }
  }
  return new Promise<T>((resolve, reject) => {
    const id = nextCallId++;
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    try {
      openChannel().send(JSON.stringify({ id, cmd, args }));
    } catch (error) {
      pending.delete(id);
      reject(error);
    }
  });
}

/** Subscribes to a back-end event; resolves with the function that ends the subscription. */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const id = await invoke<number>('plugin:event|listen', { event, target: { kind: 'Any' } });
  const named = handlers.get(event) ?? new Map<number, EventHandler>();
  handlers.set(event, named);
  named.set(id, handler as EventHandler);
  return () => {
    if (!named.delete(id)) return;
    if (named.size === 0 && handlers.get(event) === named) handlers.delete(event);
    invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {
      // The page stops delivering it either way; a closed connection has no listeners left.
    });
  };
}

/** Why the channel closed, or null while it is open (or not yet opened). */
export function channelEnd(): ChannelEnd | null {
  return ended;
}

/** Calls the listener once the channel closes; returns the function that stops listening. */
export function onChannelEnd(listener: () => void): UnlistenFn {
  endListeners.add(listener);
  return () => void endListeners.delete(listener);
}

function openChannel(): Channel {
  if (channel) return channel;
  const native = nativeHandler();
  if (native) {
    window.__brimvaleReceive = receive;
    channel = { send: (text) => native.postMessage(text) };
  } else if (token) {
    channel = openSocket(token);
  } else {
    throw new Error('No Brimvale session: open the address that brimvale --browser printed (it ends in #token=…)');
  }
  return channel;
}

function openSocket(sessionToken: string): Channel {
  const socket = new WebSocket(`ws://${window.location.host}/ipc`, [`brimvale.${sessionToken}`]);
  const waiting: string[] = [];
  let closed: ChannelClosedError | null = null;
  socket.onopen = () => {
    for (const text of waiting.splice(0)) socket.send(frameOf(text));
  };
  socket.onmessage = (message: MessageEvent) => {
    if (typeof message.data === 'string') receive(message.data);
  };
  socket.onclose = (close: CloseEvent) => {
    // Only one page is served at a time: a newer page (or a restart of
    // brimvale) ends this one. The calls in flight can no longer be answered.
    ended = channelEndOf(close.code);
    closed = new ChannelClosedError(ended, close.reason);
    waiting.length = 0;
    handlers.clear();
    for (const call of pending.values()) call.reject(closed);
    pending.clear();
    for (const listener of [...endListeners]) listener();
  };
  return {
    send(text) {
      if (closed) throw closed;
      if (socket.readyState === WebSocket.OPEN) socket.send(frameOf(text));
      else waiting.push(text);
    },
  };
}

// Chromium turns a long string into UTF-8 inside send() several times slower
// than encodeInto does (a long roast's save is megabytes), so long calls go as
// binary frames holding the same UTF-8 text.
const LONG_CALL_CHARS = 64 * 1024;
const utf8 = new TextEncoder();

function frameOf(text: string): string | Uint8Array {
  if (text.length < LONG_CALL_CHARS) return text;
  const ascii = new Uint8Array(text.length);
  const { read } = utf8.encodeInto(text, ascii);
  return read === text.length ? ascii : utf8.encode(text);
}

function receive(text: string): void {
  let message: { id?: unknown; event?: unknown; ok?: unknown; value?: unknown; error?: unknown; payload?: unknown };
  try {
    message = JSON.parse(text);
  } catch {
    console.warn('[bridge] unreadable message from the back end:', text.slice(0, 200));
    return;
  }
  if (typeof message.event === 'string') {
    const envelope: EventEnvelope = { event: message.event, id: message.id as number, payload: message.payload };
    for (const handler of [...(handlers.get(message.event)?.values() ?? [])]) {
      try {
        handler(envelope);
      } catch (error) {
        console.warn(`[bridge] handler of ${message.event} failed:`, error);
      }
    }
    return;
  }
  const call = typeof message.id === 'number' ? pending.get(message.id) : undefined;
  if (!call) {
    console.warn('[bridge] reply to no pending call:', text.slice(0, 200));
    return;
  }
  pending.delete(message.id as number);
  if (message.ok === true) call.resolve(message.value ?? null);
  else call.reject(message.error);
}
