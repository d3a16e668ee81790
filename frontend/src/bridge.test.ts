import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const TOKEN = 'a1'.repeat(32);

class FakeSocket {
  static CONNECTING = 0;
  static OPEN = 1;
  static instances: FakeSocket[] = [];
  readyState = FakeSocket.CONNECTING;
  sent: (string | Uint8Array)[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((message: { data: unknown }) => void) | null = null;
  onclose: ((close: { code: number; reason: string }) => void) | null = null;
  constructor(
    readonly url: string,
    readonly protocols: string[],
  ) {
    FakeSocket.instances.push(this);
  }
  send(frame: string | Uint8Array) {
    this.sent.push(frame);
  }
  open() {
    this.readyState = FakeSocket.OPEN;
    this.onopen?.();
  }
  deliver(message: unknown) {
    this.onmessage?.({ data: typeof message === 'string' ? message : JSON.stringify(message) });
  }
  close(code: number, reason = '') {
    this.readyState = 3;
    this.onclose?.({ code, reason });
  }
  calls() {
    return this.sent.map(
      (frame) => JSON.parse(typeof frame === 'string' ? frame : new TextDecoder().decode(frame)) as { id: number; cmd: string; args: Record<string, unknown> },
    );
  }
}

interface PageOptions {
  hash?: string;
  stored?: string;
  native?: boolean;
}

function fakePage({ hash = '', stored, native = false }: PageOptions) {
  const storage = new Map<string, string>(stored ? [['brimvale-token', stored]] : []);
  const posted: string[] = [];
  const page = {
    location: { host: '127.0.0.1:1430', hash, pathname: '/', search: '' },
    history: {
      state: null,
      replaceState: vi.fn((_state: unknown, _title: string, url: string) => {
        page.location.hash = url.includes('#') ? url.slice(url.indexOf('#')) : '';
      }),
    },
    sessionStorage: {
      getItem: (key: string) => storage.get(key) ?? null,
      setItem: (key: string, value: string) => void storage.set(key, value),
    },
    prompt: vi.fn(),
    confirm: vi.fn(),
    alert: vi.fn(),
    webkit: native ? { messageHandlers: { brimvale: { postMessage: (text: string) => void posted.push(text) } } } : undefined,
    __brimvaleReceive: undefined as ((text: string) => void) | undefined,
  };
  vi.stubGlobal('window', page);
  vi.stubGlobal('WebSocket', FakeSocket);
  return { page, storage, posted };
}

async function loadBridge() {
  vi.resetModules();
  return import('./bridge');
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  FakeSocket.instances = [];
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('browser mode', () => {
  it('moves the token from the address bar into session storage', async () => {
    const { page, storage } = fakePage({ hash: `#token=${TOKEN}` });
    const bridge = await loadBridge();
    expect(storage.get('brimvale-token')).toBe(TOKEN);
    expect(page.history.replaceState).toHaveBeenCalledWith(null, '', '/');
    expect(page.location.hash).toBe('');
    expect(bridge.isInShell()).toBe(true);
  });

  it('keeps the token of an earlier load of the same tab', async () => {
    fakePage({ stored: TOKEN });
    const bridge = await loadBridge();
    expect(bridge.isInShell()).toBe(true);
    void bridge.invoke('serial_list_ports');
    expect(FakeSocket.instances[0].protocols).toEqual([`brimvale.${TOKEN}`]);
  });

  it.each([
    ['no fragment', ''],
    ['a short token', '#token=abc'],
    ['upper-case hex', `#token=${TOKEN.toUpperCase()}`],
  ])('without a valid token (%s) calls fail and the page is not in the shell', async (_case, hash) => {
    const { page } = fakePage({ hash });
    const bridge = await loadBridge();
    expect(bridge.isInShell()).toBe(false);
    await expect(bridge.invoke('serial_list_ports')).rejects.toThrow(/No Brimvale session/);
    expect(FakeSocket.instances).toHaveLength(0);
    expect(page.history.replaceState).not.toHaveBeenCalled();
  });

  it('opens one socket at /ipc with the token as subprotocol and sends calls once it is open', async () => {
    fakePage({ hash: `#token=${TOKEN}` });
    const bridge = await loadBridge();
    void bridge.invoke('db_query', { request: { sql: 'SELECT 1', params: [] } });
    void bridge.invoke('serial_list_ports');
    expect(FakeSocket.instances).toHaveLength(1);
    const socket = FakeSocket.instances[0];
    expect(socket.url).toBe('ws://127.0.0.1:1430/ipc');
    expect(socket.protocols).toEqual([`brimvale.${TOKEN}`]);
    expect(socket.sent).toEqual([]);
    socket.open();
    expect(socket.calls()).toEqual([
      { id: 1, cmd: 'db_query', args: { request: { sql: 'SELECT 1', params: [] } } },
      { id: 2, cmd: 'serial_list_ports', args: {} },
    ]);
  });

  it.each([
    ['plain text', 'x'],
    ['text beyond ASCII', '로스팅 é'],
  ])('sends a long call with %s as one binary frame of its UTF-8 text, a short one as text', async (_case, unit) => {
    fakePage({ hash: `#token=${TOKEN}` });
    const bridge = await loadBridge();
    const points = unit.repeat(70000);
    void bridge.invoke('db_execute', { sql: 'UPDATE t SET p = ?1', params: [points] });
    void bridge.invoke('serial_list_ports');
    const socket = FakeSocket.instances[0];
    socket.open();
    expect(socket.sent[0]).toBeInstanceOf(Uint8Array);
    expect(typeof socket.sent[1]).toBe('string');
    expect(socket.calls()).toEqual([
      { id: 1, cmd: 'db_execute', args: { sql: 'UPDATE t SET p = ?1', params: [points] } },
      { id: 2, cmd: 'serial_list_ports', args: {} },
    ]);
  });

  it.each([
    ['a value', { ok: true, value: { loaded: false } }, 'resolves', { loaded: false }],
    ['null', { ok: true, value: null }, 'resolves', null],
    ['a missing value', { ok: true }, 'resolves', null],
    ['an error text', { ok: false, error: 'Serial error: Not connected' }, 'rejects', 'Serial error: Not connected'],
  ])('a reply with %s settles its call', async (_case, reply, outcome, expected) => {
    fakePage({ hash: `#token=${TOKEN}` });
    const bridge = await loadBridge();
    const call = bridge.invoke('ai_model_status');
    const socket = FakeSocket.instances[0];
    socket.open();
    socket.deliver({ id: 1, ...reply });
    if (outcome === 'resolves') await expect(call).resolves.toEqual(expected);
    else await expect(call).rejects.toEqual(expected);
  });

  it('matches replies that come back out of order, ignoring garbage and strays', async () => {
    fakePage({ hash: `#token=${TOKEN}` });
    const bridge = await loadBridge();
    const first = bridge.invoke('replay_stop');
    const second = bridge.invoke('serial_list_ports');
    const socket = FakeSocket.instances[0];
    socket.open();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    socket.deliver('{not json');
    socket.deliver({ id: 99, ok: true, value: 1 });
    socket.deliver({ id: null, ok: false, error: 'malformed' });
    socket.deliver({ id: 2, ok: true, value: [] });
    socket.deliver({ id: 1, ok: true, value: null });
    await expect(second).resolves.toEqual([]);
    await expect(first).resolves.toBeNull();
    expect(warn).toHaveBeenCalledTimes(3);
  });

  it('delivers events to the handlers of their name until they unlisten', async () => {
    fakePage({ hash: `#token=${TOKEN}` });
    const bridge = await loadBridge();
    const first: unknown[] = [];
    const second: unknown[] = [];
    const subscribingFirst = bridge.listen('roasting:data', (envelope) => first.push(envelope));
    const subscribingSecond = bridge.listen('roasting:data', (envelope) => second.push(envelope.payload));
    const socket = FakeSocket.instances[0];
    socket.open();
    expect(socket.calls()[0]).toEqual({
      id: 1,
      cmd: 'plugin:event|listen',
      args: { event: 'roasting:data', target: { kind: 'Any' } },
    });
    socket.deliver({ id: 1, ok: true, value: 7 });
    socket.deliver({ id: 2, ok: true, value: 8 });
    const unlistenFirst = await subscribingFirst;
    await subscribingSecond;
    socket.deliver({ event: 'roasting:data', id: 31, payload: { bt: 180.5 } });
    socket.deliver({ event: 'roasting:status', id: 32, payload: { status: 'error' } });
    expect(first).toEqual([{ event: 'roasting:data', id: 31, payload: { bt: 180.5 } }]);
    expect(second).toEqual([{ bt: 180.5 }]);
    unlistenFirst();
    unlistenFirst();
    expect(socket.calls().slice(2)).toEqual([
      { id: 3, cmd: 'plugin:event|unlisten', args: { event: 'roasting:data', eventId: 7 } },
    ]);
    socket.deliver({ event: 'roasting:data', id: 33, payload: { bt: 181 } });
    expect(first).toHaveLength(1);
    expect(second).toEqual([{ bt: 180.5 }, { bt: 181 }]);
  });

  it('a closed socket rejects the calls in flight and every later call', async () => {
    fakePage({ hash: `#token=${TOKEN}` });
    const bridge = await loadBridge();
    const inFlight = bridge.invoke('serial_connect', { request: {} });
    const socket = FakeSocket.instances[0];
    socket.open();
    socket.close(4000, 'replaced by a newer page');
    await expect(inFlight).rejects.toThrow('The connection to Brimvale was closed (code 4000): replaced by a newer page');
    await expect(bridge.invoke('serial_list_ports')).rejects.toThrow(/was closed/);
    expect(FakeSocket.instances).toHaveLength(1);
  });

  // 4000 is what brimvale sends when a newer page takes over; a process that
  // ends (stopped, restarted, killed) sends nothing, which the browser reports
  // as 1006; other codes are brimvale refusing this page's traffic.
  it.each([
    ['a newer page took over', 4000, 'replaced'],
    ['the connection just ended', 1006, 'ended'],
    ['a call was too big', 1009, 'closed'],
    ['the page stopped reading', 1008, 'closed'],
  ])('a close because %s (code %i) is told as %s, to the listeners once and to every call', async (_case, code, cause) => {
    fakePage({ hash: `#token=${TOKEN}` });
    const bridge = await loadBridge();
    const told: unknown[] = [];
    const stopListening = bridge.onChannelEnd(() => told.push(bridge.channelEnd()));
    bridge.onChannelEnd(() => told.push('second listener'));
    expect(bridge.channelEnd()).toBeNull();
    const inFlight = bridge.invoke('db_execute_batch', { statements: [] });
    const socket = FakeSocket.instances[0];
    socket.open();
    socket.close(code);
    const end = { cause, code };
    expect(bridge.channelEnd()).toEqual(end);
    expect(told).toEqual([end, 'second listener']);
    for (const call of [inFlight, bridge.invoke('db_execute_batch', { statements: [] })]) {
      const failure = await call.then(
        () => null,
        (error: unknown) => error,
      );
      expect(failure).toBeInstanceOf(bridge.ChannelClosedError);
      expect((failure as InstanceType<typeof bridge.ChannelClosedError>).end).toEqual(end);
    }
    stopListening();
    expect(told).toHaveLength(2);
  });

  it('an argument that cannot be sent rejects its call only', async () => {
    fakePage({ hash: `#token=${TOKEN}` });
    const bridge = await loadBridge();
    await expect(bridge.invoke('db_query', { request: { big: 1n } })).rejects.toThrow(TypeError);
    const next = bridge.invoke('serial_list_ports');
    FakeSocket.instances[0].open();
    FakeSocket.instances[0].deliver({ id: 2, ok: true, value: [] });
    await expect(next).resolves.toEqual([]);
  });
});

describe('browser dialog stand-ins', () => {
  it.each([
    ['open, a path typed', 'open', { options: { title: 'Open log' } }, ' /tmp/roast.alog ', '/tmp/roast.alog', ['Open log', '']],
    ['open, cancelled', 'open', { options: {} }, null, null, ['Path of the file to open', '']],
    ['open, left empty', 'open', {}, '  ', null, ['Path of the file to open', '']],
    ['open, multiple', 'open', { options: { multiple: true } }, '/a.alog', ['/a.alog'], ['Path of the file to open', '']],
    ['save, default path', 'save', { options: { defaultPath: '/tmp/x.alog' } }, '/tmp/y.alog', '/tmp/y.alog', ['Path of the file to save', '/tmp/x.alog']],
  ])('%s', async (_case, command, args, typed, expected, promptArgs) => {
    const { page } = fakePage({ hash: `#token=${TOKEN}` });
    page.prompt.mockReturnValue(typed);
    const bridge = await loadBridge();
    await expect(bridge.invoke(`plugin:dialog|${command}`, args)).resolves.toEqual(expected);
    expect(page.prompt).toHaveBeenCalledWith(...promptArgs);
    expect(FakeSocket.instances).toHaveLength(0);
  });

  it.each([true, false])('confirm answers the operator’s choice (%s)', async (choice) => {
    const { page } = fakePage({ hash: `#token=${TOKEN}` });
    page.confirm.mockReturnValue(choice);
    const bridge = await loadBridge();
    const args = { message: 'Are you sure you want to quit?', title: 'Quit', kind: 'warning' };
    await expect(bridge.invoke('plugin:dialog|confirm', args)).resolves.toBe(choice);
    expect(page.confirm).toHaveBeenCalledWith('Quit\n\nAre you sure you want to quit?');
  });

  it('message shows an alert and answers null; an unknown dialog command is refused', async () => {
    const { page } = fakePage({ hash: `#token=${TOKEN}` });
    const bridge = await loadBridge();
    await expect(bridge.invoke('plugin:dialog|message', { message: 'Saved' })).resolves.toBeNull();
    expect(page.alert).toHaveBeenCalledWith('Saved');
    await expect(bridge.invoke('plugin:dialog|frobnicate')).rejects.toBe('Command plugin:dialog|frobnicate not found');
  });
});

describe('native window', () => {
  it('posts calls to the message handler and takes replies and events from the shell', async () => {
    const { page, posted } = fakePage({ native: true, hash: `#token=${TOKEN}` });
    const bridge = await loadBridge();
    expect(bridge.isInShell()).toBe(true);
    expect(page.history.replaceState).not.toHaveBeenCalled();
    const status = bridge.invoke('ai_model_status');
    const dialog = bridge.invoke('plugin:dialog|open', { options: {} });
    expect(posted.map((text) => JSON.parse(text).cmd)).toEqual(['ai_model_status', 'plugin:dialog|open']);
    expect(page.prompt).not.toHaveBeenCalled();
    page.__brimvaleReceive!(JSON.stringify({ id: 2, ok: true, value: '/home/op/roast.alog' }));
    page.__brimvaleReceive!(JSON.stringify({ id: 1, ok: false, error: 'AI engine error: Model not loaded' }));
    await expect(dialog).resolves.toBe('/home/op/roast.alog');
    await expect(status).rejects.toBe('AI engine error: Model not loaded');

    const seen: unknown[] = [];
    const subscribing = bridge.listen('replay:progress', (envelope) => seen.push(envelope.payload));
    page.__brimvaleReceive!(JSON.stringify({ id: 3, ok: true, value: 4 }));
    await subscribing;
    page.__brimvaleReceive!(JSON.stringify({ event: 'replay:progress', id: 9, payload: { currentTime: 1.5 } }));
    await flush();
    expect(seen).toEqual([{ currentTime: 1.5 }]);
    expect(FakeSocket.instances).toHaveLength(0);
  });
});
