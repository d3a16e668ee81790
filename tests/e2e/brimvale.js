// Starts `brimvale --browser` and Debian's chromium for the browser tests.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { routeCloud, uniqueEmail } from './cloud.js';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../..');
export const fixture = (name) => join(here, 'fixtures', name);

const binary = process.env.BRIMVALE_BIN ?? join(repoRoot, 'build/src/brimvale');
const READY = /^Brimvale is running at (http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]{64}))$/;

// Never a downloaded browser: the system's chromium with flags that work as root.
export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    chromiumSandbox: false,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// The application on a free port, with its data folder in a fresh temporary
// folder. Resolves once it has printed its address.
export function startBrimvale({ timeoutMs = 20000 } = {}) {
  const dataHome = mkdtempSync(join(tmpdir(), 'brimvale-e2e-'));
  const child = spawn(binary, ['--browser', '--port', '0'], {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines = [];
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((done) => child.once('exit', done));
      child.kill('SIGTERM');
      await exited;
    }
    rmSync(dataHome, { recursive: true, force: true });
  };
  return new Promise((resolveStart, rejectStart) => {
    const timer = setTimeout(() => {
      stop();
      rejectStart(new Error(`brimvale printed no address within ${timeoutMs} ms; stderr: ${stderr}`));
    }, timeoutMs);
    let pending = '';
    child.stdout.on('data', (chunk) => {
      pending += chunk;
      let newline;
      while ((newline = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, newline);
        pending = pending.slice(newline + 1);
        lines.push(line);
        const match = READY.exec(line);
        if (match) {
          clearTimeout(timer);
          resolveStart({ url: match[1], port: Number(match[2]), token: match[3], lines, stop, child, stderr: () => stderr });
        }
      }
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      rejectStart(new Error(`brimvale ended before it was ready (${code ?? signal}); stderr: ${stderr}`));
    });
    child.once('error', (error) => {
      clearTimeout(timer);
      rejectStart(error);
    });
  });
}

// Screenshots are test artefacts: tests/e2e/artifacts/<name>.png, kept after
// the run for a person to look at.
export const artifactsDir = join(here, 'artifacts');

export async function saveScreenshot(page, name) {
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
  await page.screenshot({ path });
  return path;
}

export const SCREEN = { width: 1280, height: 800 };

// A fresh browser context (its own local storage) with the application page
// loaded and its bridge ready. With `cloud` (startCloud() of cloud.js) the
// page's service calls reach that instance.
export async function openApp(browser, app, { viewport = SCREEN, locale = 'en-US', cloud } = {}) {
  const context = await browser.newContext({ viewport, locale });
  if (cloud) await routeCloud(context, cloud);
  const page = await context.newPage();
  await page.goto(app.url);
  await page.waitForFunction(() => window.brimvale !== undefined);
  return { context, page };
}

// Gets a page past the sign-in gate by signing up a fresh user; resolves
// with the user's address and password once the rail shows.
export async function enterApp(page, { name = 'Test Roaster', email = uniqueEmail('e2e'), password = 'secret1' } = {}) {
  await page.getByRole('button', { name: 'Sign up' }).click();
  await page.getByLabel('Name').fill(name);
  await page.getByLabel('Email', { exact: true }).fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByLabel('Confirm Password').fill(password);
  await page.getByRole('button', { name: 'Sign up' }).click();
  await page.getByRole('navigation').waitFor();
  return { name, email, password };
}
