// routeCloud in real Chromium: a page built for the default service address,
// served from an http://127.0.0.1 origin, reaches the test's own instance —
// cross-origin calls with CORS preflights, and the realtime socket.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { after, before, describe, test } from 'node:test';
import { launchChromium } from './brimvale.js';
import { DEFAULT_CLOUD_KEY, DEFAULT_CLOUD_URL, latestMail, nodeClient, routeCloud, signedUpClient, startCloud } from './cloud.js';

const require = createRequire(import.meta.url);
const clientBundle = readFileSync(require.resolve('@supabase/supabase-js/dist/umd/supabase.js'));

function servePage() {
  const server = createServer((request, response) => {
    if (request.url === '/supabase.js') {
      response.writeHead(200, { 'Content-Type': 'text/javascript' });
      response.end(clientBundle);
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html' });
    if (request.url.startsWith('/recovery')) {
      // As the interface does: the client is made, and its listener registered, at load.
      response.end(`<!doctype html><title>recovery</title><script src="/supabase.js"></script><script>
        window.events = [];
        const client = supabase.createClient('${DEFAULT_CLOUD_URL}', '${DEFAULT_CLOUD_KEY}', { realtime: { vsn: '1.0.0' } });
        client.auth.onAuthStateChange((event, session) => window.events.push([event, session?.user?.email ?? null]));
      </script>`);
      return;
    }
    response.end('<!doctype html><title>route</title><script src="/supabase.js"></script>');
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

describe('a browser page reaches the test service through routeCloud', () => {
  let cloud;
  let browser;
  let pageServer;
  before(async () => {
    cloud = await startCloud();
    browser = await launchChromium();
    pageServer = await servePage();
  });
  after(async () => {
    await browser?.close();
    pageServer?.close();
    await cloud?.stop();
  });

  test('sign-up, a table round trip with preflights, and a subscribed channel', async () => {
    const context = await browser.newContext();
    await routeCloud(context, cloud);
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${pageServer.address().port}/`);
    const result = await page.evaluate(
      async ({ url, key }) => {
        const client = window.supabase.createClient(url, key, { realtime: { vsn: '1.0.0' } });
        const email = `page-${Date.now()}@example.com`;
        const signUp = await client.auth.signUp({ email, password: 'secret1', options: { data: { name: 'Page' } } });
        const uid = signUp.data.user?.id;
        const upsert = await client.from('general_settings').upsert({ user_id: uid, theme_mode: 'dark' }, { onConflict: 'user_id' });
        const read = await client.from('general_settings').select('theme_mode').eq('user_id', uid).single();
        const sessionId = crypto.randomUUID();
        await client.from('live_roast_sessions').insert({ session_id: sessionId, user_id: uid, status: 'active', source_device: 'desktop' });
        const statuses = [];
        const status = await new Promise((resolve) => {
          client.channel(`live-session:${sessionId}`).subscribe((s, e) => {
            statuses.push(e ? `${s}: ${e.message}` : s);
            if (s === 'SUBSCRIBED') resolve(s);
          });
          setTimeout(() => resolve(statuses.join(', ') || 'no answer'), 8000);
        });
        await client.removeAllChannels();
        const signOut = await client.auth.signOut({ scope: 'local' });
        return {
          signUpError: signUp.error?.message ?? null,
          name: signUp.data.user?.user_metadata?.name,
          upsertStatus: upsert.status,
          theme: read.data?.theme_mode,
          status,
          signOutError: signOut.error?.message ?? null,
        };
      },
      { url: DEFAULT_CLOUD_URL, key: DEFAULT_CLOUD_KEY },
    );
    assert.deepEqual(result, {
      signUpError: null,
      name: 'Page',
      upsertStatus: 201,
      theme: 'dark',
      status: 'SUBSCRIBED',
      signOutError: null,
    });
    await context.close();
  });

  test('a recovery link opened in the browser ends on the page with PASSWORD_RECOVERY', async () => {
    const { email } = await signedUpClient(cloud);
    const pageOrigin = `http://127.0.0.1:${pageServer.address().port}`;
    const { error } = await nodeClient(cloud).auth.resetPasswordForEmail(email, { redirectTo: `${pageOrigin}/recovery` });
    assert.equal(error, null);
    const { link } = latestMail(cloud.outbox);

    const context = await browser.newContext();
    await routeCloud(context, cloud);
    const page = await context.newPage();
    await page.goto(link);
    await page.waitForFunction(() => window.events?.some(([event]) => event === 'PASSWORD_RECOVERY'), null, { timeout: 10000 });
    const events = await page.evaluate(() => window.events);
    assert.deepEqual(events.find(([event]) => event === 'PASSWORD_RECOVERY'), ['PASSWORD_RECOVERY', email]);
    assert.equal(new URL(page.url()).hash, '', 'the tokens are taken out of the address bar');
    await context.close();
  });
});
