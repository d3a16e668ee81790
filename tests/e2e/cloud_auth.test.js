// Accounts of brimvale-cloud through the real client package, on each engine.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { after, before, describe, test } from 'node:test';
import { cloudEngines, latestMail, nodeClient, rawRequest, signedUpClient, startCloud, uniqueEmail } from './cloud.js';

for (const engine of cloudEngines) {
  describe(`accounts on ${engine}`, () => {
    let cloud;
    before(async () => {
      cloud = await startCloud({ engine });
    });
    after(async () => {
      await cloud?.stop();
    });

    test('sign-up signs in at once with the name as metadata, and the user reads back', async () => {
      const client = nodeClient(cloud);
      const events = [];
      client.auth.onAuthStateChange((event) => events.push(event));
      const email = uniqueEmail();
      const { data, error } = await client.auth.signUp({ email, password: 'secret1', options: { data: { name: 'Op' } } });
      assert.equal(error, null);
      assert.ok(data.session?.access_token && data.session.refresh_token);
      assert.ok(data.session.expires_in > 0);
      assert.equal(data.user.email, email);
      assert.equal(data.user.user_metadata.name, 'Op');
      assert.equal(data.user.identities.length, 1);
      const { data: current, error: userError } = await client.auth.getUser();
      assert.equal(userError, null);
      assert.equal(current.user.id, data.user.id);
      assert.ok(events.includes('SIGNED_IN'));
    });

    test('sign-up errors carry the codes the interface maps', async () => {
      const { email } = await signedUpClient(cloud);
      const cases = [
        { email, password: 'secret1', code: 'user_already_exists', status: 422, message: /already registered/ },
        { email: 'not-an-address', password: 'secret1', code: 'email_address_invalid', status: 400, message: /Unable to validate/ },
        { email: uniqueEmail(), password: '12345', code: 'weak_password', status: 422, message: /password.*6/ },
      ];
      for (const c of cases) {
        const { data, error } = await nodeClient(cloud).auth.signUp({ email: c.email, password: c.password });
        assert.ok(error, `${c.code}: an error`);
        assert.equal(error.code, c.code);
        assert.equal(error.status, c.status);
        assert.match(error.message, c.message);
        assert.equal(data.session, null);
      }
    });

    test('password sign-in: right password gives a session, a wrong one "Invalid login credentials"', async () => {
      const { email } = await signedUpClient(cloud);
      const good = await nodeClient(cloud).auth.signInWithPassword({ email: email.toUpperCase(), password: 'secret1' });
      assert.equal(good.error, null);
      assert.equal(good.data.user.email, email);
      for (const [address, password] of [
        [email, 'wrong-password'],
        [uniqueEmail('nobody'), 'secret1'],
      ]) {
        const bad = await nodeClient(cloud).auth.signInWithPassword({ email: address, password });
        assert.equal(bad.error?.code, 'invalid_credentials');
        assert.equal(bad.error.message, 'Invalid login credentials');
        assert.equal(bad.data.session, null);
      }
    });

    test('refresh rotates the refresh token; a spent one then ends the session', async () => {
      const { client, session } = await signedUpClient(cloud);
      const events = [];
      client.auth.onAuthStateChange((event) => events.push(event));
      const first = await client.auth.refreshSession();
      assert.equal(first.error, null);
      assert.notEqual(first.data.session.refresh_token, session.refresh_token);
      assert.ok(events.includes('TOKEN_REFRESHED'));
      // Rotated once more, the first token is no longer the one a lost answer would be retried with.
      const { data, error } = await client.auth.refreshSession();
      assert.equal(error, null);
      assert.notEqual(data.session.refresh_token, first.data.session.refresh_token);

      const reuse = await rawRequest(cloud, '/auth/v1/token?grant_type=refresh_token', {
        method: 'POST',
        body: { refresh_token: session.refresh_token },
      });
      assert.equal(reuse.status, 400);
      assert.equal(reuse.json.code, 'refresh_token_already_used');
      // Reuse of a spent token ends the whole session, the rotated token included.
      const rotated = await rawRequest(cloud, '/auth/v1/token?grant_type=refresh_token', {
        method: 'POST',
        body: { refresh_token: data.session.refresh_token },
      });
      assert.equal(rotated.status, 400);
      const unknown = await rawRequest(cloud, '/auth/v1/token?grant_type=refresh_token', {
        method: 'POST',
        body: { refresh_token: 'f'.repeat(64) },
      });
      assert.equal(unknown.json.code, 'refresh_token_not_found');
    });

    test('change password: the same one is refused with same_password, a new one replaces it', async () => {
      const { client, email } = await signedUpClient(cloud);
      const same = await client.auth.updateUser({ password: 'secret1' });
      assert.equal(same.error?.code, 'same_password');
      assert.equal(same.error.status, 422);
      const short = await client.auth.updateUser({ password: '123' });
      assert.equal(short.error?.code, 'weak_password');

      const events = [];
      client.auth.onAuthStateChange((event) => events.push(event));
      const changed = await client.auth.updateUser({ password: 'secret2' });
      assert.equal(changed.error, null);
      assert.equal(changed.data.user.email, email);
      assert.ok(events.includes('USER_UPDATED'));
      assert.equal((await nodeClient(cloud).auth.signInWithPassword({ email, password: 'secret1' })).error?.code, 'invalid_credentials');
      assert.equal((await nodeClient(cloud).auth.signInWithPassword({ email, password: 'secret2' })).error, null);
    });

    test('sign-out with scope local ends this device only; global ends every device', async () => {
      const { client: first, email, password } = await signedUpClient(cloud);
      const second = nodeClient(cloud);
      await second.auth.signInWithPassword({ email, password });
      const third = nodeClient(cloud);
      await third.auth.signInWithPassword({ email, password });
      const firstToken = (await first.auth.getSession()).data.session.access_token;

      const events = [];
      first.auth.onAuthStateChange((event) => events.push(event));
      assert.equal((await first.auth.signOut({ scope: 'local' })).error, null);
      assert.ok(events.includes('SIGNED_OUT'));
      const afterLocal = await rawRequest(cloud, '/auth/v1/user', { token: firstToken });
      assert.equal(afterLocal.json.code, 'session_not_found');
      assert.equal((await second.auth.getUser()).error, null);

      const thirdToken = (await third.auth.getSession()).data.session.access_token;
      assert.equal((await second.auth.signOut({ scope: 'global' })).error, null);
      assert.equal((await rawRequest(cloud, '/auth/v1/user', { token: thirdToken })).status, 403);
    });

    test('recovery link: mailed to the outbox, verify redirects once with a recovery session', async () => {
      const { email } = await signedUpClient(cloud);
      const returnTo = 'http://127.0.0.1:1430/';
      const { error } = await nodeClient(cloud).auth.resetPasswordForEmail(email, { redirectTo: returnTo });
      assert.equal(error, null);
      const mail = latestMail(cloud.outbox);
      assert.ok(mail?.text.includes(email), 'a mail to the address');
      assert.ok(mail.link.startsWith(`${cloud.url}/auth/v1/verify?`));

      const first = await fetch(mail.link, { redirect: 'manual' });
      assert.equal(first.status, 303);
      const location = first.headers.get('location');
      assert.ok(location.startsWith(`${returnTo}#`), location);
      const fragment = new URLSearchParams(location.slice(location.indexOf('#') + 1));
      assert.equal(fragment.get('type'), 'recovery');
      assert.equal(fragment.get('token_type'), 'bearer');
      assert.ok(Number(fragment.get('expires_in')) > 0);
      // What the page's client does with that fragment: it becomes the session.
      const client = nodeClient(cloud);
      const { data, error: setError } = await client.auth.setSession({
        access_token: fragment.get('access_token'),
        refresh_token: fragment.get('refresh_token'),
      });
      assert.equal(setError, null);
      assert.equal(data.user.email, email);
      assert.equal((await client.auth.updateUser({ password: 'renewed1' })).error, null);

      const again = await fetch(mail.link, { redirect: 'manual' });
      assert.equal(again.status, 303);
      assert.match(again.headers.get('location'), /#error=access_denied&error_code=otp_expired/);
    });

    test('recovery: unknown addresses get the same answer and no mail; foreign return addresses are refused', async () => {
      const before = latestMail(cloud.outbox)?.text;
      const unknown = await nodeClient(cloud).auth.resetPasswordForEmail(uniqueEmail('nobody'), {
        redirectTo: 'http://127.0.0.1:1430/',
      });
      assert.equal(unknown.error, null);
      assert.equal(latestMail(cloud.outbox)?.text, before);

      const { email } = await signedUpClient(cloud);
      for (const redirectTo of ['https://evil.example/', 'http://127.0.0.1@evil.example/', 'http://127.0.0.1.evil.example/']) {
        const { error } = await nodeClient(cloud).auth.resetPasswordForEmail(email, { redirectTo });
        assert.equal(error?.status, 400, redirectTo);
      }
      assert.equal(latestMail(cloud.outbox)?.text, before);
    });
  });
}

// A minimal SMTP relay that accepts every mail and keeps the DATA text.
function fakeRelay() {
  const mails = [];
  const server = createServer((socket) => {
    let buffer = '';
    let inData = false;
    const reply = (line) => socket.write(`${line}\r\n`);
    reply('220 relay ready');
    socket.on('data', (chunk) => {
      buffer += chunk;
      let end;
      while ((end = buffer.indexOf('\r\n')) >= 0) {
        const line = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        if (inData) {
          if (line === '.') {
            inData = false;
            reply('250 queued');
          } else {
            mails.at(-1).lines.push(line.startsWith('..') ? line.slice(1) : line);
          }
        } else if (/^EHLO/i.test(line)) {
          socket.write('250-relay\r\n250 SIZE 1000000\r\n');
        } else if (/^MAIL FROM:/i.test(line)) {
          mails.push({ from: line, to: [], lines: [] });
          reply('250 ok');
        } else if (/^RCPT TO:/i.test(line)) {
          mails.at(-1).to.push(line);
          reply('250 ok');
        } else if (/^DATA/i.test(line)) {
          inData = true;
          reply('354 go ahead');
        } else if (/^QUIT/i.test(line)) {
          reply('221 bye');
          socket.end();
        } else {
          reply('500 what');
        }
      }
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, mails, port: server.address().port })));
}

describe('reset mail through an SMTP relay', () => {
  let relay;
  let cloud;
  before(async () => {
    relay = await fakeRelay();
    cloud = await startCloud({ extraArgs: ['--smtp-relay', `127.0.0.1:${relay.port}`, '--mail-from', 'roast@brimvale.example'] });
  });
  after(async () => {
    await cloud?.stop();
    relay?.server.close();
  });

  test('the relay receives the mail with a working link, and nothing goes to the outbox', async () => {
    const { email } = await signedUpClient(cloud);
    const { error } = await nodeClient(cloud).auth.resetPasswordForEmail(email, { redirectTo: 'http://127.0.0.1:1430/' });
    assert.equal(error, null);
    assert.equal(relay.mails.length, 1);
    const mail = relay.mails[0];
    assert.equal(mail.from, 'MAIL FROM:<roast@brimvale.example>');
    assert.deepEqual(mail.to, [`RCPT TO:<${email}>`]);
    const link = mail.lines.join('\n').match(/https?:\/\/\S+/)[0];
    const response = await fetch(link, { redirect: 'manual' });
    assert.equal(response.status, 303);
    assert.match(response.headers.get('location'), /^http:\/\/127\.0\.0\.1:1430\/#access_token=.*type=recovery$/);
    assert.equal(latestMail(cloud.outbox), null);
  });
});
