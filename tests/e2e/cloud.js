// Starts the hosted service `brimvale-cloud` for tests: on SQLite in a fresh
// temporary folder, or on a throw-away PostgreSQL cluster, always on a free
// port. Also points a browser context built for the default service address
// (http://127.0.0.1:54321) at the test's own instance.
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { launchChromium, startBrimvale } from './brimvale.js';

const here = fileURLToPath(new URL('.', import.meta.url));
const repoRoot = resolve(here, '../..');
export const cloudBinary = process.env.BRIMVALE_CLOUD_BIN ?? join(repoRoot, 'build/service/brimvale-cloud');
export const presetsFile = join(repoRoot, 'service/presets/default-presets.json');
export const DEFAULT_CLOUD_URL = 'http://127.0.0.1:54321';
export const DEFAULT_CLOUD_KEY = 'brimvale-local-publishable-key';
const READY = /^Brimvale cloud is running at (http:\/\/127\.0\.0\.1:(\d+))\/ with publishable key (\S+)$/;

// Runs the service once to completion (load-presets and the like).
function runCloudCommand(args) {
  return execFileSync(cloudBinary, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// Starts one service process and resolves once it printed its ready line.
export function spawnCloud(args, { timeoutMs = 20000, env = {} } = {}) {
  const child = spawn(cloudBinary, [...args, '--port', '0'], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((done) => child.once('exit', done));
      child.kill('SIGTERM');
      await exited;
    }
  };
  return new Promise((resolveStart, rejectStart) => {
    const timer = setTimeout(() => {
      stop();
      rejectStart(new Error(`brimvale-cloud printed no ready line within ${timeoutMs} ms; stderr: ${stderr}`));
    }, timeoutMs);
    let pending = '';
    child.stdout.on('data', (chunk) => {
      pending += chunk;
      let newline;
      while ((newline = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, newline);
        pending = pending.slice(newline + 1);
        const match = READY.exec(line);
        if (match) {
          clearTimeout(timer);
          resolveStart({ url: match[1], port: Number(match[2]), key: match[3], child, stop, stderr: () => stderr });
        }
      }
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      rejectStart(new Error(`brimvale-cloud ended before it was ready (${code ?? signal}); stderr: ${stderr}`));
    });
    child.once('error', (error) => {
      clearTimeout(timer);
      rejectStart(error);
    });
  });
}

const pgBin = '/usr/lib/postgresql/15/bin';

// A throw-away PostgreSQL 15 cluster in a temporary folder, run as the
// `postgres` user when run as root, with an ordinary role `brimvale`
// owning the database `brimvale` (the service must not connect as a
// superuser) and a member of `brimvale_request`, the role that owns nothing
// under which the service runs table requests.
export async function startPostgres() {
  const folder = mkdtempSync(join(tmpdir(), 'brimvale-pg-'));
  chmodSync(folder, 0o777);
  const dataDir = join(folder, 'data');
  // initdb refuses to run as root: there, the cluster belongs to `postgres`.
  const asPostgres = (cmd, args) =>
    process.getuid?.() === 0
      ? execFileSync('runuser', ['-u', 'postgres', '--', cmd, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] })
      : execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  asPostgres(`${pgBin}/initdb`, ['-D', dataDir, '-A', 'trust', '-U', 'postgres', '--no-sync']);
  // The socket lives in the folder; TCP on a free port chosen by the kernel is
  // not possible for postgres, so pick one and retry on a clash.
  let port;
  for (let attempt = 0; ; attempt++) {
    port = 20000 + Math.floor(Math.random() * 30000);
    try {
      asPostgres(`${pgBin}/pg_ctl`, [
        '-D', dataDir, '-w', '-l', join(folder, 'log.txt'),
        '-o', `-p ${port} -k ${folder} -c listen_addresses=127.0.0.1 -c fsync=off`, 'start',
      ]);
      break;
    } catch (error) {
      if (attempt >= 4) throw new Error(`PostgreSQL did not start: ${readLog(folder)}`);
    }
  }
  const psql = (sql, user = 'postgres', database = 'postgres') =>
    execFileSync(`${pgBin}/psql`, ['-h', '127.0.0.1', '-p', String(port), '-U', user, '-d', database, '-v', 'ON_ERROR_STOP=1', '-Atc', sql], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'pipe'],
    });
  psql('CREATE ROLE brimvale_request NOLOGIN');
  psql('CREATE ROLE brimvale LOGIN IN ROLE brimvale_request');
  psql('CREATE DATABASE brimvale OWNER brimvale');
  const url = `postgresql://brimvale@127.0.0.1:${port}/brimvale`;
  const stop = async () => {
    try {
      asPostgres(`${pgBin}/pg_ctl`, ['-D', dataDir, '-m', 'immediate', 'stop']);
    } catch {
      // already gone
    }
    rmSync(folder, { recursive: true, force: true });
  };
  return { url, port, psql, stop };
}

function readLog(folder) {
  try {
    return readFileSync(join(folder, 'log.txt'), 'utf8');
  } catch {
    return '';
  }
}

// The service on a fresh SQLite folder (engine 'sqlite'), or on the given
// PostgreSQL address / a fresh cluster (engine 'postgres'). The presets file
// is loaded when present. Resolves {url, port, key, outbox, stop, ...}.
export async function startCloud({ engine = 'sqlite', database, extraArgs = [], loadPresets = true } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'brimvale-cloud-'));
  const outbox = join(folder, 'outbox');
  let storageArgs;
  let postgres;
  if (engine === 'postgres') {
    if (!database) postgres = await startPostgres();
    storageArgs = ['--database', database ?? postgres.url, '--outbox', outbox];
  } else {
    storageArgs = ['--data', folder];
  }
  try {
    if (loadPresets && existsSync(presetsFile)) runCloudCommand([...storageArgs, 'load-presets', presetsFile]);
    const service = await spawnCloud([...storageArgs, ...extraArgs]);
    return {
      ...service,
      engine,
      folder,
      outbox,
      storageArgs,
      postgres,
      runCommand: (args) => runCloudCommand([...storageArgs, ...args]),
      stop: async () => {
        await service.stop();
        if (postgres) await postgres.stop();
        rmSync(folder, { recursive: true, force: true });
      },
    };
  } catch (error) {
    if (postgres) await postgres.stop();
    rmSync(folder, { recursive: true, force: true });
    throw error;
  }
}

// The newest mail in the service's outbox and the first link in it.
export function latestMail(outbox) {
  if (!existsSync(outbox)) return null;
  const files = readdirSync(outbox)
    .filter((name) => name.endsWith('.eml'))
    .map((name) => join(outbox, name))
    .sort((a, b) => statSync(a).mtimeMs - statSync(b).mtimeMs);
  if (files.length === 0) return null;
  const text = readFileSync(files.at(-1), 'utf8');
  const link = /https?:\/\/\S+/.exec(text)?.[0] ?? null;
  return { text, link };
}

// Makes pages of a Playwright browser context reach `cloud` although the
// interface is built for `from` (the default service address): HTTP through
// context.route + route.fetch, WebSockets through routeWebSocket and a relay.
export async function routeCloud(context, cloud, { from = DEFAULT_CLOUD_URL, realtime = true } = {}) {
  const httpFrom = `${from}/`;
  const wsFrom = `${from.replace(/^http/, 'ws')}/`;
  const wsTo = `${cloud.url.replace(/^http/, 'ws')}/`;
  await context.route(
    (url) => url.href.startsWith(httpFrom),
    async (route) => {
      const url = `${cloud.url}/${route.request().url().slice(httpFrom.length)}`;
      try {
        const response = await route.fetch({ url, maxRedirects: 0 });
        await route.fulfill({ response });
      } catch {
        await route.abort('connectionrefused');
      }
    },
  );
  // Routing sockets wraps every socket of the page, the application's own
  // included, which slows its large replies down: benchmarks go without.
  if (!realtime) return;
  // connectToServer() only reaches the page's own address, so the socket is
  // relayed here: the page talks to Playwright's stand-in, this relays to the
  // service and back.
  await context.routeWebSocket(
    (url) => url.href.startsWith(wsFrom),
    (route) => {
      const server = new WebSocket(`${wsTo}${route.url().slice(wsFrom.length)}`);
      const pending = [];
      route.onMessage((message) => {
        if (server.readyState === WebSocket.OPEN) server.send(message);
        else pending.push(message);
      });
      // close() takes only 1000 and 3000–4999; anything else becomes a normal close.
      const closeCode = (code) => (code === 1000 || (code >= 3000 && code < 5000) ? code : 1000);
      route.onClose((code, reason) => server.close(closeCode(code), reason));
      server.on('open', () => {
        for (const message of pending.splice(0)) server.send(message);
      });
      server.on('message', (data, isBinary) => route.send(isBinary ? data : String(data)));
      server.on('close', (code, reason) => route.close({ code: closeCode(code), reason: String(reason) }));
      server.on('error', () => route.close({ code: 1000, reason: 'service unreachable' }));
    },
  );
}

// Engines the service tests run on: PostgreSQL only where its server is installed.
export const cloudEngines = existsSync(`${pgBin}/initdb`) ? ['sqlite', 'postgres'] : ['sqlite'];

// The real client package in Node, configured as the interface configures it
// (JSON realtime frames), without storage or timers that would outlive a test.

export function nodeClient(cloud, { key = cloud.key } = {}) {
  return createClient(cloud.url, key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket, vsn: '1.0.0' },
  });
}

let counter = 0;
export function uniqueEmail(tag = 'op') {
  counter += 1;
  return `${tag}-${process.pid}-${Date.now()}-${counter}@example.com`;
}

// A signed-up (and so signed-in) client with its user.
export async function signedUpClient(cloud, { name = 'Op', password = 'secret1', tag } = {}) {
  const client = nodeClient(cloud);
  const email = uniqueEmail(tag);
  const { data, error } = await client.auth.signUp({ email, password, options: { data: { name } } });
  if (error) throw error;
  return { client, email, password, user: data.user, session: data.session };
}

// Plain HTTP with the publishable key, for what the client package cannot send.
export async function rawRequest(cloud, path, { method = 'GET', headers = {}, body, token } = {}) {
  const response = await fetch(`${cloud.url}${path}`, {
    method,
    redirect: 'manual',
    headers: {
      apikey: cloud.key,
      Authorization: `Bearer ${token ?? cloud.key}`,
      ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await response.text();
  let json = null;
  try {
    json = text ? JSON.parse(text) : null;
  } catch {
    json = null;
  }
  return { status: response.status, headers: response.headers, text, json };
}

// The executable, a local hosted service and Chromium, started together and
// stopped together.
export async function startStack() {
  const [app, cloud, browser] = await Promise.all([startBrimvale(), startCloud(), launchChromium()]);
  return {
    app,
    cloud,
    browser,
    async stop() {
      await browser.close();
      await app.stop();
      await cloud.stop();
    },
  };
}
