// The table operations the interface makes, through the real client package,
// on each engine: the settings row, sessions, profiles with triggers, roasters,
// the read-only tables and the hand-over table, plus ownership between users.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { cloudEngines, nodeClient, presetsFile, rawRequest, signedUpClient, startCloud } from './cloud.js';

const readOnlyRows = {
  roaster_presets: [
    { id: 'preset-modbus', name: 'Sim', manufacturer: 'Brimvale', model: 'Sim 1', capacity: 1, controller_type: 'modbus',
      channels: [{ code: 'bt', name: 'BT', start: 0, function_code: 3 }], source: 'built-in', port: 502,
      switch_command_map: { burner: { on: 1 } }, sampling_interval: 1000 },
    { id: 'preset-user', name: 'Shared', manufacturer: 'Other', model: 'X', source: 'community' },
  ],
  manufacturers: [
    { id: 'm2', name: 'Zeta', logo_url: null, country: 'KR' },
    { id: 'm1', name: 'Alpha', logo_url: 'https://example.com/a.png', country: 'DE' },
  ],
  product_master: [
    { product_id: 'p2', roastery_id: 'r1', product_name: 'Second', product_code: 'S', status: 'ACTIVE', display_order: 2 },
    { product_id: 'p1', roastery_id: 'r1', product_name: 'First', product_code: 'F', status: 'ACTIVE', display_order: 1 },
    { product_id: 'p3', roastery_id: 'r1', product_name: 'Old', product_code: 'O', status: 'RETIRED', display_order: 0 },
    { product_id: 'p4', roastery_id: 'r2', product_name: 'Elsewhere', product_code: 'E', status: 'ACTIVE', display_order: 0 },
  ],
};

for (const engine of cloudEngines) {
  describe(`tables on ${engine}`, () => {
    let cloud;
    let a; // { client, user }
    let b;
    before(async () => {
      cloud = await startCloud({ engine });
      a = await signedUpClient(cloud, { tag: 'a' });
      b = await signedUpClient(cloud, { tag: 'b' });
      const file = join(cloud.folder, 'read-only.json');
      writeFileSync(
        file,
        JSON.stringify({
          ...readOnlyRows,
          roastery_user: [
            { id: 'ru1', roastery_id: 'r1', user_id: a.user.id, is_active: true },
            { id: 'ru2', roastery_id: 'r2', user_id: b.user.id, is_active: true },
          ],
        }),
      );
      cloud.runCommand(['load-presets', file]);
    });
    after(async () => {
      await cloud?.stop();
    });

    test('settings: single row is PGRST116 until pushed; a sent updated_at is kept, a missing one stamped', async () => {
      const uid = a.user.id;
      const missing = await a.client.from('general_settings').select('*').eq('user_id', uid).single();
      assert.equal(missing.error?.code, 'PGRST116');
      assert.equal(missing.status, 406);

      const row = {
        user_id: uid, theme_mode: 'dark', start_delay_enabled: true, start_delay_seconds: 5, spike_filter_level: 0.5,
        drying_phase: { min: 30, max: 160, color: '#4ade80' }, chart_settings: {}, updated_at: '2026-01-02T03:04:05.678Z',
      };
      const pushed = await a.client.from('general_settings').upsert(row, { onConflict: 'user_id' });
      assert.equal(pushed.error, null);
      assert.equal(pushed.status, 201);
      let read = await a.client.from('general_settings').select('*').eq('user_id', uid).single();
      assert.equal(read.error, null);
      const { theme_mode, start_delay_enabled, start_delay_seconds, spike_filter_level, drying_phase, chart_settings, updated_at } = read.data;
      assert.deepEqual(
        { theme_mode, start_delay_enabled, start_delay_seconds, spike_filter_level, drying_phase, chart_settings, updated_at },
        { theme_mode: 'dark', start_delay_enabled: true, start_delay_seconds: 5, spike_filter_level: 0.5,
          drying_phase: row.drying_phase, chart_settings: {}, updated_at: row.updated_at },
      );
      // Merge: only the sent columns change; no updated_at sent → the service stamps one.
      const before = Date.now();
      await a.client.from('general_settings').upsert({ user_id: uid, theme_mode: 'light' }, { onConflict: 'user_id' });
      read = await a.client.from('general_settings').select('*').eq('user_id', uid).single();
      assert.equal(read.data.theme_mode, 'light');
      assert.equal(read.data.start_delay_seconds, 5);
      assert.ok(Date.parse(read.data.updated_at) >= before - 1000, read.data.updated_at);
    });

    test('sessions: upsert by id, column select, soft delete by PATCH', async () => {
      const id = randomUUID();
      const row = {
        id, user_id: a.user.id, bean_id: '', roaster_id: '', start_time: '2026-01-01T10:00:00Z', charge_temp: 200,
        charge_weight: 1000, notes: null, rating: 4, data_points_json: '[[0,200,180,null,50,3,60,null]]',
        events_json: '[]', phases_json: '[]', control_events_json: '[]', device_info: null,
        created_at: '2026-01-01T10:00:00.000Z', updated_at: '2026-01-01T10:15:00.000Z',
      };
      assert.equal((await a.client.from('roast_sessions').upsert(row, { onConflict: 'id' })).error, null);
      const mine = await a.client.from('roast_sessions').select('*').eq('user_id', a.user.id);
      assert.equal(mine.data.length, 1);
      assert.equal(mine.data[0].charge_temp, 200);
      assert.equal(mine.data[0].data_points_json, row.data_points_json);
      const detail = await a.client
        .from('roast_sessions')
        .select('data_points_json,control_events_json,events_json,phases_json,device_info')
        .eq('id', id)
        .single();
      assert.deepEqual(Object.keys(detail.data), ['data_points_json', 'control_events_json', 'events_json', 'phases_json', 'device_info']);

      const deletedAt = '2026-01-02T00:00:00.000Z';
      const patched = await a.client.from('roast_sessions').update({ deleted_at: deletedAt, updated_at: deletedAt }).eq('id', id);
      assert.equal(patched.error, null);
      assert.equal(patched.status, 204);
      const after = await a.client.from('roast_sessions').select('deleted_at,updated_at,rating').eq('id', id).single();
      assert.deepEqual(after.data, { deleted_at: deletedAt, updated_at: deletedAt, rating: 4 });
    });

    test('profiles: upsert, blob patch, triggers replaced as a list with columns, in-filter, and delete takes the triggers', async () => {
      const c = a.client;
      const p1 = randomUUID();
      const p2 = randomUUID();
      for (const id of [p1, p2]) {
        const { error } = await c.from('roast_profiles').upsert(
          { id, user_id: a.user.id, name: `P ${id.slice(0, 4)}`, description: '', is_ai_generated: false,
            charge_temp: 190, is_favorite: false, created_at: '2026-01-01T00:00:00.000Z', updated_at: '2026-01-01T00:00:00.000Z' },
          { onConflict: 'id' },
        );
        assert.equal(error, null);
      }
      const blobs = await c.from('roast_profiles')
        .update({ curve_points_json: '[[0,190,null,null,null]]', setpoints_json: '{}', events_json: '{"cracks":[]}' })
        .eq('id', p1);
      assert.equal(blobs.error, null);

      assert.equal((await c.from('profile_triggers').delete().eq('profile_id', p1)).error, null);
      const triggers = [
        { id: randomUUID(), profile_id: p1, enabled: true, conditions: [{ kind: 'bt', value: 150 }], actions: [], display_order: 1 },
        { id: randomUUID(), profile_id: p1, name: 'second', enabled: false, display_order: 0 },
        { id: randomUUID(), profile_id: p2, name: 'other', conditions: [], actions: [{ burner: 50 }] },
      ];
      const inserted = await c.from('profile_triggers').insert(triggers);
      assert.equal(inserted.error, null);
      assert.equal(inserted.status, 201);

      const both = await c.from('profile_triggers').select('*').in('profile_id', [p1, p2]).order('display_order', { ascending: true });
      assert.equal(both.error, null);
      assert.equal(both.data.length, 3);
      const first = both.data.find((t) => t.id === triggers[0].id);
      assert.deepEqual(first.conditions, triggers[0].conditions);
      assert.equal(first.name, null); // a key missing from one element is null (defaultToNull)
      assert.equal(first.enabled, true);

      const stamp = await c.from('roast_profiles').select('updated_at').eq('id', p1).single();
      assert.ok(stamp.data.updated_at > '2026-01-01T00:00:00.000Z', 'the blob patch stamped updated_at');

      assert.equal((await c.from('roast_profiles').delete().eq('id', p1)).error, null);
      const left = await c.from('profile_triggers').select('id,profile_id').in('profile_id', [p1, p2]);
      assert.deepEqual(left.data.map((t) => t.profile_id), [p2]);
    });

    test('roasters: upsert, soft delete, is.null and not.is.null filters', async () => {
      const c = a.client;
      const r1 = randomUUID();
      const r2 = randomUUID();
      for (const id of [r1, r2]) {
        const { error } = await c.from('roasters').upsert(
          { id, user_id: a.user.id, name: 'R', manufacturer: 'M', model: 'X', capacity: 1.5, protocol: 'modbus',
            register_map: '{"protocol":"modbus","sensors":{}}', is_active: id === r1, use_external_access: false },
          { onConflict: 'id' },
        );
        assert.equal(error, null);
      }
      assert.equal((await c.from('roasters').update({ deleted_at: '2026-01-01T00:00:00.000Z' }).eq('id', r2)).error, null);
      const live = await c.from('roasters').select('*').eq('user_id', a.user.id).is('deleted_at', null);
      assert.deepEqual(live.data.map((r) => r.id), [r1]);
      assert.equal(live.data[0].register_map, '{"protocol":"modbus","sensors":{}}');
      assert.equal(live.data[0].is_active, true);
      const gone = await c.from('roasters').select('id').eq('user_id', a.user.id).not('deleted_at', 'is', null);
      assert.deepEqual(gone.data, [{ id: r2 }]);
    });

    test('read-only tables: presets, products of the own roastery in order, manufacturers by name; writes refused', async () => {
      const c = a.client;
      const builtIn = await c.from('roaster_presets').select('*').eq('source', 'built-in');
      assert.ok(builtIn.data.some((p) => p.id === 'preset-modbus'));
      const preset = builtIn.data.find((p) => p.id === 'preset-modbus');
      assert.deepEqual(preset.channels, readOnlyRows.roaster_presets[0].channels);
      assert.deepEqual(preset.switch_command_map, { burner: { on: 1 } });
      const one = await c.from('roaster_presets').select('*').eq('id', 'preset-user').single();
      assert.equal(one.data.source, 'community');
      const none = await c.from('roaster_presets').select('*').eq('id', 'no-such').single();
      assert.equal(none.error?.code, 'PGRST116');

      const link = await c.from('roastery_user').select('roastery_id').eq('user_id', a.user.id).eq('is_active', true).limit(1);
      assert.deepEqual(link.data, [{ roastery_id: 'r1' }]);
      // Each user sees only their own roastery link, whatever the filter says.
      const others = await c.from('roastery_user').select('roastery_id').eq('user_id', b.user.id);
      assert.deepEqual(others.data, []);
      const products = await c.from('product_master').select('product_id,product_name,product_code')
        .eq('roastery_id', 'r1').eq('status', 'ACTIVE').order('display_order', { ascending: true });
      assert.deepEqual(products.data.map((p) => p.product_id), ['p1', 'p2']);
      assert.deepEqual(Object.keys(products.data[0]), ['product_id', 'product_name', 'product_code']);
      const makers = await nodeClient(cloud).from('manufacturers').select('id,name,logo_url,country').order('name', { ascending: true });
      const names = makers.data.map((m) => m.name);
      assert.deepEqual(names, [...names].sort());
      assert.deepEqual(names.filter((n) => n === 'Alpha' || n === 'Zeta'), ['Alpha', 'Zeta']);

      for (const [table, row] of [
        ['roaster_presets', { id: 'mine', name: 'n', manufacturer: 'm', model: 'x' }],
        ['manufacturers', { id: 'mx', name: 'Mine' }],
        ['roastery_user', { id: 'rx', roastery_id: 'r2', user_id: a.user.id }],
      ]) {
        const { error, status } = await c.from(table).insert(row);
        assert.equal(status, 403, table);
        assert.equal(error.code, '42501');
      }
      assert.equal((await c.from('manufacturers').delete().eq('id', 'm1')).status, 403);
      assert.equal((await nodeClient(cloud).from('manufacturers').select('id')).data.length, names.length);
    });

    test('the shipped presets file is loaded at start: its presets read back as built-in rows', { skip: !existsSync(presetsFile) }, async () => {
      const shipped = JSON.parse(readFileSync(presetsFile, 'utf8')).roaster_presets;
      const { data, error } = await a.client.from('roaster_presets').select('*').eq('source', 'built-in');
      assert.equal(error, null);
      for (const preset of shipped) {
        const row = data.find((p) => p.id === preset.id);
        assert.ok(row, preset.name);
        assert.deepEqual(row.channels, preset.channels);
        assert.equal(row.controller_type, preset.controller_type);
      }
    });

    test('hand-over table: insert returns the id as one object, status updates by filter, newest first', async () => {
      const c = a.client;
      const sid = randomUUID();
      const inserted = await c.from('live_roast_sessions')
        .insert({ session_id: sid, user_id: a.user.id, source_device: 'desktop', status: 'active' })
        .select('id')
        .single();
      assert.equal(inserted.error, null);
      assert.equal(inserted.status, 201);
      assert.deepEqual(Object.keys(inserted.data), ['id']);
      assert.match(inserted.data.id, /^[0-9a-f-]{36}$/);

      const pending = await c.from('live_roast_sessions').update({ status: 'handoff_pending', updated_at: new Date().toISOString() }).eq('session_id', sid);
      assert.equal(pending.error, null);
      const newest = await c.from('live_roast_sessions').select('session_id,status')
        .in('status', ['active', 'handoff_pending']).order('created_at', { ascending: false }).limit(1);
      assert.deepEqual(newest.data, [{ session_id: sid, status: 'handoff_pending' }]);
      const done = await c.from('live_roast_sessions').update({ status: 'completed', updated_at: new Date().toISOString() })
        .eq('user_id', a.user.id).in('status', ['active', 'handoff_pending']);
      assert.equal(done.error, null);
      const status = await c.from('live_roast_sessions').select('status').eq('session_id', sid).order('created_at', { ascending: false }).limit(1);
      assert.deepEqual(status.data, [{ status: 'completed' }]);
    });

    test('a read of several MiB arrives whole: every row and value as written, as one JSON text', async () => {
      const owner = await signedUpClient(cloud, { tag: 'large' });
      const c = owner.client;
      const text = 'quote " backslash \\ tab \t line \n control \u0001 한국어 日本語 🔥';
      const rows = Array.from({ length: 6 }, (_, i) => ({
        id: `large-${i}-${owner.user.id}`, user_id: owner.user.id, name: `${text} ${i}`, rating: i, charge_temp: 200.5 + i,
        data_points_json: JSON.stringify(Array.from({ length: 20000 }, (_, t) => [t, 180.25 + (t % 7), null, `${text}`])),
        events_json: '[]', device_info: { kind: 'desktop', note: text }, created_at: '2026-01-01T00:00:00.000Z',
        updated_at: `2026-01-0${i + 1}T00:00:00.000Z`,
      }));
      for (const row of rows) assert.equal((await c.from('roast_sessions').upsert(row)).error, null);

      const read = await c.from('roast_sessions').select('*').eq('user_id', owner.user.id).order('updated_at');
      assert.equal(read.error, null);
      assert.equal(read.data.length, rows.length);
      for (const [i, row] of rows.entries()) {
        for (const [column, value] of Object.entries(row)) assert.deepEqual(read.data[i][column], value, `${i} ${column}`);
      }
      const raw = await rawRequest(cloud, `/rest/v1/roast_sessions?select=*&user_id=eq.${owner.user.id}&order=updated_at`, {
        token: owner.session.access_token,
      });
      assert.ok(raw.text.length > 4 * 1024 * 1024, `${raw.text.length} bytes`);
      assert.equal(raw.headers.get('content-length'), String(Buffer.byteLength(raw.text)));
      assert.equal(raw.headers.get('content-range'), `0-${rows.length - 1}/*`);
      // Compact JSON, the same text the client's own writer makes of it.
      assert.equal(raw.text, JSON.stringify(raw.json));
      const one = await c.from('roast_sessions').select('data_points_json,name').eq('id', rows[5].id).single();
      assert.deepEqual(one.data, { data_points_json: rows[5].data_points_json, name: rows[5].name });
    });

    test('single row from several matches is PGRST116 too; limit and offset page', async () => {
      const c = b.client;
      for (let i = 0; i < 3; i++) {
        await c.from('roasters').insert({ id: randomUUID(), name: `n${i}`, manufacturer: 'm', model: 'x', capacity: i });
      }
      const many = await c.from('roasters').select('id').eq('manufacturer', 'm').single();
      assert.equal(many.error?.code, 'PGRST116');
      assert.match(many.error.details, /3 rows/);
      const page = await c.from('roasters').select('capacity').order('capacity', { ascending: false }).range(1, 2);
      assert.deepEqual(page.data.map((r) => r.capacity), [1, 0]);
    });

    test('a write with limit changes only that many of the caller\'s matching rows, in order with the key breaking ties', async () => {
      const owner = await signedUpClient(cloud, { tag: 'limit' });
      const c = owner.client;
      // Capacities with ties: the key decides between equal ones.
      const rows = [['k3', 2], ['k1', 1], ['k4', 1], ['k2', 3], ['k5', 2]].map(([key, capacity]) => ({
        id: `${key}-${owner.user.id}`, name: 'limited', manufacturer: 'm', model: 'before', capacity,
      }));
      assert.equal((await c.from('roasters').insert(rows)).error, null);
      // Another user's matching rows sort first and must stay out of reach.
      await b.client.from('roasters').insert({ id: randomUUID(), name: 'limited', model: 'before', capacity: 0 });
      const models = async () => {
        const { data } = await c.from('roasters').select('id,model').eq('name', 'limited').order('id');
        return Object.fromEntries(data.map((r) => [r.id.slice(0, 2), r.model]));
      };

      const one = await c.from('roasters').update({ model: 'first' }).eq('name', 'limited').order('capacity').limit(1).select('id');
      assert.equal(one.error, null);
      assert.deepEqual(one.data.map((r) => r.id.slice(0, 2)), ['k1']);
      const paged = await c.from('roasters').update({ model: 'paged' }).eq('name', 'limited')
        .order('capacity', { ascending: false }).range(1, 2);
      assert.equal(paged.error, null);
      assert.equal(paged.status, 204);
      assert.deepEqual(await models(), { k1: 'first', k2: 'before', k3: 'paged', k4: 'before', k5: 'paged' });

      const removed = await c.from('roasters').delete().eq('name', 'limited').order('capacity', { ascending: false }).limit(1);
      assert.equal(removed.error, null);
      assert.deepEqual(Object.keys(await models()), ['k1', 'k3', 'k4', 'k5']);
      const others = await b.client.from('roasters').select('model').eq('name', 'limited');
      assert.deepEqual(others.data, [{ model: 'before' }]);
    });

    test('limit or offset on a write without an order is refused and changes nothing', async () => {
      const owner = await signedUpClient(cloud, { tag: 'unordered' });
      const c = owner.client;
      const ids = [randomUUID(), randomUUID()];
      await c.from('roasters').insert(ids.map((id) => ({ id, name: 'unordered', model: 'before' })));
      const token = owner.session.access_token;
      for (const [method, query] of [
        ['PATCH', 'limit=1'],
        ['PATCH', 'offset=1'],
        ['DELETE', 'limit=1'],
        ['DELETE', 'limit=1&offset=1'],
      ]) {
        const answer = await rawRequest(cloud, `/rest/v1/roasters?name=eq.unordered&${query}`, {
          method, token, body: method === 'PATCH' ? { model: 'after' } : undefined,
        });
        assert.equal(answer.status, 400, `${method} ${query}`);
        assert.equal(answer.json.code, 'PGRST109', `${method} ${query}`);
      }
      const left = await c.from('roasters').select('model').eq('name', 'unordered');
      assert.deepEqual(left.data, [{ model: 'before' }, { model: 'before' }]);
    });

    test('a PATCH that changes no row claims no hand-over session id; one that changes a row does', async () => {
      const sid = randomUUID();
      const missed = await b.client.from('live_roast_sessions').update({ session_id: sid }).eq('id', randomUUID());
      assert.equal(missed.error, null);
      // The real announcer still gets the id.
      const announced = await a.client.from('live_roast_sessions')
        .insert({ session_id: sid, user_id: a.user.id, source_device: 'desktop', status: 'active' });
      assert.equal(announced.error, null);
      assert.equal(announced.status, 201);
      // And another user's id stays refused, with or without a row to change.
      const other = await b.client.from('live_roast_sessions').insert({ session_id: randomUUID(), status: 'active' }).select('id').single();
      for (const filter of [other.data.id, randomUUID()]) {
        const taken = await b.client.from('live_roast_sessions').update({ session_id: sid }).eq('id', filter);
        assert.equal(taken.status, 403, filter);
      }
      // A PATCH that does change a row owns the id it wrote.
      const moved = randomUUID();
      assert.equal((await b.client.from('live_roast_sessions').update({ session_id: moved }).eq('id', other.data.id)).error, null);
      const stolen = await a.client.from('live_roast_sessions').insert({ session_id: moved, status: 'active' });
      assert.equal(stolen.status, 403);
    });

    test('an insert that skips a duplicate claims no hand-over session id for the skipped row', async () => {
      const existing = await b.client.from('live_roast_sessions').insert({ session_id: randomUUID(), status: 'active' }).select('id').single();
      const skipped = randomUUID();
      const written = randomUUID();
      const { error, status } = await b.client.from('live_roast_sessions').upsert(
        [{ id: existing.data.id, session_id: skipped, status: 'active' }, { id: randomUUID(), session_id: written, status: 'active' }],
        { onConflict: 'id', ignoreDuplicates: true },
      );
      assert.equal(error, null);
      assert.equal(status, 201);
      const announce = (sid) => a.client.from('live_roast_sessions').insert({ session_id: sid, status: 'active' });
      assert.equal((await announce(skipped)).status, 201, 'the skipped row wrote nothing');
      assert.equal((await announce(written)).status, 403, 'the inserted row owns its id');
    });

    test('the service sets a hand-over row\'s created_at; the synced tables keep it as sent', async () => {
      const sent = '2001-01-01T00:00:00.000Z';
      const before = Date.now();
      const live = await a.client.from('live_roast_sessions')
        .insert({ session_id: randomUUID(), status: 'active', created_at: sent }).select('id,created_at').single();
      assert.equal(live.error, null);
      assert.ok(Date.parse(live.data.created_at) >= before - 1000, live.data.created_at);
      const moved = await a.client.from('live_roast_sessions').update({ created_at: sent, status: 'completed' }).eq('id', live.data.id).select('created_at').single();
      assert.equal(moved.data.created_at, live.data.created_at);
      const merged = await a.client.from('live_roast_sessions').upsert({ id: live.data.id, created_at: sent }).select('created_at').single();
      assert.equal(merged.data.created_at, live.data.created_at);

      const id = randomUUID();
      await a.client.from('roast_sessions').upsert({ id, created_at: sent });
      const synced = await a.client.from('roast_sessions').select('created_at').eq('id', id).single();
      assert.equal(synced.data.created_at, sent);
    });

    test('user B can neither read, update, delete nor upsert over user A\'s rows', async () => {
      const id = randomUUID();
      const profile = randomUUID();
      await a.client.from('roast_sessions').upsert({ id, user_id: a.user.id, start_time: 't', notes: 'A', updated_at: 'u1' });
      await a.client.from('roast_profiles').upsert({ id: profile, user_id: a.user.id, name: 'A profile' });
      const trigger = randomUUID();
      await a.client.from('profile_triggers').insert({ id: trigger, profile_id: profile, name: 'A trigger' });

      const read = await b.client.from('roast_sessions').select('*').eq('id', id);
      assert.deepEqual(read.data, []);
      const byUser = await b.client.from('roast_sessions').select('*').eq('user_id', a.user.id);
      assert.deepEqual(byUser.data, []);
      const triggersRead = await b.client.from('profile_triggers').select('*').eq('profile_id', profile);
      assert.deepEqual(triggersRead.data, []);

      const updated = await b.client.from('roast_sessions').update({ notes: 'B' }).eq('id', id).select();
      assert.deepEqual(updated.data, []);
      const deleted = await b.client.from('roast_sessions').delete().eq('id', id).select();
      assert.deepEqual(deleted.data, []);
      assert.equal((await b.client.from('profile_triggers').delete().eq('profile_id', profile)).error, null);

      const cases = [
        ['upsert over A\'s id', 'roast_sessions', { id, notes: 'B' }],
        ['upsert naming A as owner', 'roast_sessions', { id: randomUUID(), user_id: a.user.id, notes: 'B' }],
        ['insert naming A as owner', 'roasters', { id: randomUUID(), user_id: a.user.id, name: 'n' }],
        ['trigger on A\'s profile', 'profile_triggers', { id: randomUUID(), profile_id: profile, name: 'B' }],
        ['upsert over A\'s trigger', 'profile_triggers', { id: trigger, profile_id: profile, name: 'B' }],
        ['settings row for A', 'general_settings', { user_id: a.user.id, theme_mode: 'B' }],
      ];
      for (const [what, table, row] of cases) {
        const { error, status } = await b.client.from(table).upsert(row, { onConflict: table === 'general_settings' ? 'user_id' : 'id' });
        assert.equal(status, 403, what);
        assert.equal(error.code, '42501', what);
      }
      const moved = await b.client.from('roast_sessions').update({ user_id: a.user.id }).eq('user_id', b.user.id);
      assert.equal(moved.error?.code, '42501');

      const still = await a.client.from('roast_sessions').select('notes,updated_at').eq('id', id).single();
      assert.deepEqual(still.data, { notes: 'A', updated_at: 'u1' });
      const triggers = await a.client.from('profile_triggers').select('name').eq('profile_id', profile);
      assert.deepEqual(triggers.data, [{ name: 'A trigger' }]);
    });

    test('without a signed-in user the per-user tables refuse, whatever the filter', async () => {
      const anonymous = nodeClient(cloud);
      const { error, status } = await anonymous.from('roast_sessions').select('*').eq('user_id', a.user.id);
      assert.equal(status, 401);
      assert.equal(error.code, '42501');
      const write = await rawRequest(cloud, '/rest/v1/roasters', { method: 'POST', body: { id: 'x', user_id: a.user.id } });
      assert.equal(write.status, 401);
    });
  });
}
