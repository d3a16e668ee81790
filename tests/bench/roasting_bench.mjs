// The live roasting screen's benchmark, run by hand (never by the test
// command): builds frontend/bench, serves it on 127.0.0.1 and runs it in
// Debian's headless chromium. Prints the figures as JSON.
//
//   node tests/bench/roasting_bench.mjs
import { execFileSync } from 'node:child_process';
import { createReadStream, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { launchChromium, repoRoot } from '../e2e/brimvale.js';

const frontend = join(repoRoot, 'frontend');
execFileSync('npx', ['vite', 'build', '--config', 'bench/vite.config.ts'], { cwd: frontend, stdio: 'inherit' });
const dist = join(frontend, 'bench/dist');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

const server = createServer((req, res) => {
  const path = normalize(join(dist, decodeURIComponent(new URL(req.url, 'http://x').pathname)));
  const file = path.startsWith(dist) && existsSync(path) && !path.endsWith('/') ? path : join(dist, 'index.html');
  res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
  createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 1400 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.__benchResult || window.__benchError, null, { timeout: 180000 });
  const { result, error } = await page.evaluate(() => ({ result: window.__benchResult, error: window.__benchError }));
  if (error) throw new Error(error);
  console.log(JSON.stringify(result, null, 2));
} finally {
  await browser.close();
  server.close();
}
