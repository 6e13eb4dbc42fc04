// The relay (src/platform/web/relay.js) on 127.0.0.1: a room passes the
// host's stream to its guests and watchers, from the start for a late
// joiner, and a guest's key to the host alone; hostile clients are refused
// or dropped while the room in progress goes on; a room ends when empty;
// nothing is written to disk.
//
//   NODE_PATH=build/test/tests/web/node_modules node relay_test.js CASE
'use strict';
const assert = require('assert');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Client, startRelay, startRelayProcess, host, join, caughtUp, run, site } =
    require('./relay_support.js');

const chunk = (n, fill) => Buffer.alloc(n, fill);

// The room goes on: the host's next chunk reaches guest, guest's key the host.
async function goesOn(h, guest, seat) {
  const data = crypto.randomBytes(100);
  h.host.send(data);
  // (what the attacker sent before it was dropped may come first)
  let m;
  do m = await guest.next('a chunk after the attack'); while (!Buffer.isBuffer(m));
  assert.deepStrictEqual(m, data);
  guest.send({ t: 'key', bytes: [13] });
  do m = await h.host.next('a key after the attack'); while (m.seat !== seat && m.from !== seat);
  assert.deepStrictEqual(m, { t: 'key', seat: seat, bytes: [13] });
}

const CASES = {
  room_stream_and_keys: async function () {
    const r = await startRelay();
    const h = await host(r.url);
    assert.match(h.code, /^[A-HJ-NP-Z2-9]{6}$/);
    assert.match(h.room, /^[A-Za-z0-9_-]{22}$/);
    // The guest types the short code in small letters with a dash; the
    // watcher comes by the link's long one.
    const guest = await join(r.url, h.code.slice(0, 3).toLowerCase() + '-' + h.code.slice(3), 'any');
    assert.strictEqual(guest.joined.seat, 1);
    assert.strictEqual(guest.joined.build, 'b1');
    assert.strictEqual(guest.joined.set, 'classic');
    assert.strictEqual((await caughtUp(guest)).length, 0);
    const watcher = await join(r.url, h.room, null);
    assert.strictEqual(watcher.joined.seat, null);
    assert.strictEqual(watcher.joined.watcher, 1);
    await caughtUp(watcher);
    const a = crypto.randomBytes(3000), b = crypto.randomBytes(10);
    h.host.send(a);
    h.host.send(b);
    for (const c of [guest, watcher]) {
      assert.deepStrictEqual(await c.next(), a);
      assert.deepStrictEqual(await c.next(), b);
    }
    guest.send({ t: 'key', bytes: [0, 59] });
    assert.deepStrictEqual(await h.host.next('the key'), { t: 'key', seat: 1, bytes: [0, 59] });
    guest.send({ t: 'hash', turn: 3, hash: '0123abcd' });
    for (const c of [h.host, watcher]) {
      assert.deepStrictEqual(await c.next('the hash'), { t: 'hash', from: 1, turn: 3, hash: '0123abcd' });
    }
    watcher.send({ t: 'hash', turn: 3, hash: '0123abcd' });
    assert.deepStrictEqual((await guest.next('the hash')).from, 'w1');
    // A late joiner gets the stream from its start, then the live one.
    const late = await join(r.url, h.room, null);
    assert.strictEqual(late.joined.streamBytes, a.length + b.length);
    assert.strictEqual(late.joined.streamChunks, 2);
    // Everyone is told who is in the room.
    assert.deepStrictEqual(await late.next('members', true),
                           { t: 'members', seats: [true, true, false, false], watchers: 2 });
    assert.deepStrictEqual(await caughtUp(late), Buffer.concat([a, b]));
    const c3 = crypto.randomBytes(50);
    h.host.send(c3);
    for (const c of [guest, watcher, late]) assert.deepStrictEqual(await c.next(), c3);
    await r.stop();
  },

  key_only_to_host: async function () {
    const r = await startRelay();
    const h = await host(r.url);
    const guests = [];
    for (let i = 0; i < 3; i++) guests.push(await join(r.url, h.code, 'any'));
    assert.deepStrictEqual(guests.map((g) => g.joined.seat), [1, 2, 3]);
    const watcher = await join(r.url, h.room, null);
    for (const c of [...guests, watcher]) await caughtUp(c);
    // Guest 2 claims to be seat 0; the watcher has no keys.
    guests[1].send({ t: 'key', seat: 0, bytes: [89] });
    watcher.send({ t: 'key', bytes: [78] });
    guests[2].send({ t: 'hash', turn: 1, hash: 'ff' });
    assert.deepStrictEqual(await h.host.next('the key'), { t: 'key', seat: 2, bytes: [89] });
    assert.deepStrictEqual(await h.host.next('the marker'), { t: 'hash', from: 3, turn: 1, hash: 'ff' });
    const marker = chunk(4, 7);
    h.host.send(marker);
    for (const c of [guests[0], guests[1], watcher]) {
      assert.deepStrictEqual((await c.next()).t, 'hash');  // guest 3's, not a key
      assert.deepStrictEqual(await c.next(), marker);
    }
    assert.deepStrictEqual(await guests[2].next(), marker);
    await r.stop();
  },

  seats_and_builds: async function () {
    const r = await startRelay();
    const h = await host(r.url);
    // Another build is told the host's, to reload.
    const other = await join(r.url, h.code, 'any', { build: 'b2' });
    assert.deepStrictEqual(other.joined, { t: 'refused', v: 1, why: 'build', build: 'b1' });
    assert.strictEqual((await other.closed).code, 4000);
    const g1 = await join(r.url, h.code, 1);
    await caughtUp(g1);
    const data = crypto.randomBytes(200);
    h.host.send(data);
    assert.deepStrictEqual(await g1.next(), data);
    const refusals = [
      [1, {}, 'seat-taken'], [1, { seatKey: 'guessed' }, 'seat-taken'],
      [0, {}, 'host-key'], [0, { seatKey: g1.joined.seatKey }, 'host-key'],
    ];
    for (const [seat, extra, why] of refusals) {
      const c = await join(r.url, h.room, seat, extra);
      assert.strictEqual(c.joined.why, why, JSON.stringify([seat, extra]));
    }
    // A guest whose phone locked comes back by its key: the connection left
    // behind is closed and the stream starts again from its beginning.
    const back = await join(r.url, h.room, 1, { seatKey: g1.joined.seatKey });
    assert.strictEqual(back.joined.seat, 1);
    assert.strictEqual((await g1.closed).code, 4001);
    assert.deepStrictEqual(await caughtUp(back), data);
    await join(r.url, h.code, 'any');
    await join(r.url, h.code, 'any');
    assert.strictEqual((await join(r.url, h.code, 'any')).joined.why, 'seats-full');
    // The host comes back by its key and takes keys again.
    const host2 = await join(r.url, h.room, 0, { seatKey: h.seatKey });
    assert.strictEqual((await h.host.closed).code, 4001);
    await caughtUp(host2);
    back.send({ t: 'key', bytes: [27] });
    assert.deepStrictEqual(await host2.next(), { t: 'key', seat: 1, bytes: [27] });
    await r.stop();
  },

  hostile_clients: async function () {
    const r = await startRelay({ helloWithin: 500 });
    const h = await host(r.url);
    const guest = await join(r.url, h.code, 1);
    await caughtUp(guest);
    const attacks = [
      ['a message over the limit', true, (c) => c.send(chunk(64 * 1024 + 1, 1)), 1009],
      ['a first message over the limit', false, (c) => c.send(chunk(64 * 1024 + 1, 1)), 1009],
      ['text that is no JSON', true, (c) => c.ws.send('{"t":"key",'), 4002],
      ['JSON of no kind', true, (c) => c.send({ t: 'chunk', data: 'x' }), 4002],
      ['a key that is no byte', true, (c) => c.send({ t: 'key', bytes: [256] }), 4002],
      ['a key of three bytes', true, (c) => c.send({ t: 'key', bytes: [0, 1, 2] }), 4002],
      ['a hash that is no hex', true, (c) => c.send({ t: 'hash', turn: 1, hash: 'zz' }), 4002],
      ['stream from a guest', true, (c) => c.send(chunk(10, 2)), 4002],
      ['the host\'s end from a guest', true, (c) => c.send({ t: 'end' }), 4002],
      ['garbage before joining', false, (c) => c.send(chunk(10, 2)), 4002],
      ['a join of no version', false, (c) => c.send({ t: 'join', room: h.code, build: 'b1' }), 4002],
      ['a set\'s language that is no tag', false, (c) => c.send({ t: 'create', v: 1, build: 'b1', lang: 'en_US' }), 4002],
      ['a set\'s language too long', false, (c) => c.send({ t: 'create', v: 1, build: 'b1', lang: 'de-' + 'abcdefgh-'.repeat(3) + 'abcdefgh' }), 4002],
      ['a flood of hashes', true, (c) => {
        for (let i = 0; i < 1000; i++) c.send({ t: 'hash', turn: i, hash: 'ab' });
      }, 4003],
      ['a flood of bytes in keys', true, (c) => {
        for (let i = 0; i < 300; i++) c.send({ t: 'key', bytes: [1], pad: 'x'.repeat(30000) });
      }, 4003],
      ['nothing at all', false, () => {}, 4005],
    ];
    for (const [what, joined, attack, code] of attacks) {
      let c;
      if (joined) {
        c = await join(r.url, h.code, 'any');
        assert.strictEqual(c.joined.seat, 2, what);
        await caughtUp(c);
      } else {
        c = new Client(r.url);
        await c.opened;
      }
      attack(c);
      assert.strictEqual((await c.ended()).code, code, what);
      await goesOn(h, guest, 1);
    }
    // Another version is told the relay's.
    const v2 = new Client(r.url);
    await v2.opened;
    v2.send({ t: 'create', v: 2, build: 'b1' });
    assert.deepStrictEqual(await v2.next(), { t: 'refused', v: 1, why: 'version', version: 1 });
    // Only the relay's path takes WebSockets.
    await assert.rejects(new Client(r.url.replace(/relay$/, 'other')).opened, /404/);
    assert.strictEqual(r.relay.stats().rooms, 1);
    await r.stop();
  },

  guessed_codes: async function () {
    const r = await startRelay({ failedJoinsPerMinute: 20 });
    const h = await host(r.url);
    const guest = await join(r.url, h.code, 1);
    await caughtUp(guest);
    for (let i = 0; i < 20; i++) {
      const guess = i % 2 ? crypto.randomBytes(16).toString('base64url') : 'ABCDEF'.slice(0, 5) + i % 10;
      const c = await join(r.url, guess, 'any');
      assert.deepStrictEqual(c.joined, { t: 'refused', v: 1, why: 'no-room' });
      assert.strictEqual((await c.closed).code, 4000);
    }
    // Past the tries of a minute, even the right code is refused there.
    const c = await join(r.url, h.code, 'any');
    assert.strictEqual(c.joined.why, 'too-many-tries');
    await goesOn(h, guest, 1);
    await r.stop();
  },

  thousand_connections: async function () {
    const root = site();
    const r = await startRelayProcess(root, process.env);
    const h = await host(r.url);
    const guest = await join(r.url, h.code, 1);
    await caughtUp(guest);
    const clients = [];
    for (let i = 0; i < 1000; i++) clients.push(new Client(r.url));
    const outcomes = await Promise.all(clients.map((c) => c.opened.then(() => 'open', (e) => e.message)));
    const open = outcomes.filter((o) => o === 'open').length;
    const refused = outcomes.filter((o) => o === 'HTTP 503').length;
    assert.strictEqual(open + refused, 1000, 'every connection opened or was refused');
    assert.ok(open <= 30, open + ' connections opened past the 32 of one address');
    await goesOn(h, guest, 1);
    const rss = Number(fs.readFileSync('/proc/' + r.child.pid + '/status', 'utf8')
                         .match(/VmRSS:\s+(\d+)/)[1]) >> 10;
    assert.ok(rss < 300, 'the relay holds ' + rss + ' MiB');
    await Promise.all(clients.map((c) => (c.code === undefined && c.ws.readyState < 2 ? c.close() : null)));
    // With the crowd gone, a guest joins again.
    const late = await join(r.url, h.code, 'any');
    assert.strictEqual(late.joined.seat, 2);
    await goesOn(h, guest, 1);
    await r.stop();
    fs.rmSync(root, { recursive: true, force: true });
  },

  behind_a_proxy: async function () {
    // With trustProxy each player counts by the proxy's X-Forwarded-For
    // (its last address): 32 connections of one player, not of everyone.
    const r = await startRelay({ trustProxy: true });
    const open = (address) => {
      const c = new Client(r.url, { 'X-Forwarded-For': '203.0.113.9, ' + address });
      return c.opened.then(() => c);
    };
    const clients = [];
    for (let i = 0; i < 32; i++) clients.push(await open('198.51.100.1'));
    await assert.rejects(open('198.51.100.1'), /HTTP 503/);
    for (let i = 0; i < 8; i++) clients.push(await open('198.51.100.' + (i + 2)));
    for (const c of clients) await c.close();
    await r.stop();
    // Without it, the header is nobody's word.
    const r2 = await startRelay();
    for (let i = 0; i < 32; i++) {
      await new Client(r2.url, { 'X-Forwarded-For': '198.51.100.' + i }).opened;
    }
    await assert.rejects(new Client(r2.url, { 'X-Forwarded-For': '198.51.100.99' }).opened, /HTTP 503/);
    await r2.stop();
  },

  without_ws: async function () {
    // serve.js without the npm package ws serves the page, says the relay
    // is off, and takes no WebSocket.
    const env = Object.assign({}, process.env, { NODE_PATH: '' });
    const found = require('child_process').spawnSync(process.execPath, ['-e', 'require("ws")'],
      { env: env, cwd: path.join(__dirname, '..', '..', 'src', 'platform', 'web') });
    if (found.status === 0) {
      console.log('SKIPPED: ws is installed where node finds it without NODE_PATH');
      process.exit(77);
    }
    const root = site();
    const r = await startRelayProcess(root, env, os.tmpdir(), 'pipe');
    let err = '';
    r.child.stderr.on('data', (d) => { err += d; });
    assert.strictEqual((await fetch(r.http)).status, 200);
    await assert.rejects(new Client(r.url).opened);
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.match(err, /no relay for games played together: Cannot find module 'ws'/);
    await r.stop();
    fs.rmSync(root, { recursive: true, force: true });
  },

  room_ends_when_empty: async function () {
    const r = await startRelay();
    const h = await host(r.url);
    const guest = await join(r.url, h.code, 1);
    const watcher = await join(r.url, h.room, null);
    await caughtUp(guest);
    await caughtUp(watcher);
    h.host.send(chunk(5000, 3));
    await guest.next('the chunk');
    assert.deepStrictEqual(r.relay.stats().kept, 5000);
    // The host leaving does not end it, nor the guest; the watcher does.
    for (const c of [h.host, guest]) {
      await c.close();
      await new Promise((resolve) => setTimeout(resolve, 50));
      assert.strictEqual(r.relay.stats().rooms, 1);
    }
    await watcher.close();
    await new Promise((resolve) => setTimeout(resolve, 50));
    assert.deepStrictEqual(r.relay.stats(), { rooms: 0, connections: 0, sockets: 0, kept: 0 });
    for (const code of [h.code, h.room]) assert.strictEqual((await join(r.url, code, null)).joined.why, 'no-room');
    // The host may end a room for everyone.
    const h2 = await host(r.url);
    const g2 = await join(r.url, h2.code, 'any');
    h2.host.send({ t: 'end' });
    assert.strictEqual((await g2.closed).code, 4006);
    await h2.host.close();
    assert.strictEqual(r.relay.stats().rooms, 0);
    await r.stop();
  },

  stream_bounds: async function () {
    // A stream past the room's bound is still passed on, no longer kept:
    // nobody can join it from the start any more.
    const r = await startRelay({ maxRoomStream: 1000, maxBuffered: 64 * 1024 });
    const h = await host(r.url);
    const guest = await join(r.url, h.code, 1);
    await caughtUp(guest);
    h.host.send(chunk(600, 1));
    h.host.send(chunk(600, 2));
    assert.deepStrictEqual(await h.host.next(), { t: 'stream-full' });
    assert.deepStrictEqual(await guest.next(), chunk(600, 1));
    assert.deepStrictEqual(await guest.next(), chunk(600, 2));
    assert.strictEqual((await join(r.url, h.code, 'any')).joined.why, 'stream-full');
    await r.stop();
    // A late joiner catches up on a stream hundreds of times the bound a
    // slow reader may leave waiting, whole and in order, though it stops
    // reading a while and the host goes on.
    const r2 = await startRelay({ maxBuffered: 64 * 1024, bytesPerSecond: 64 << 20 });
    const h2 = await host(r2.url);
    const parts = [];
    for (let i = 0; i < 264; i++) parts.push(crypto.randomBytes(60 * 1024));
    for (const p of parts.slice(0, 256)) h2.host.send(p);
    while (r2.relay.stats().kept < 256 * 60 * 1024) await new Promise((resolve) => setTimeout(resolve, 20));
    const late = await join(r2.url, h2.room, null);
    late.ws.pause();
    for (const p of parts.slice(256)) h2.host.send(p);
    await new Promise((resolve) => setTimeout(resolve, 300));
    late.ws.resume();
    const got = [await caughtUp(late)];
    let length = got[0].length;
    while (length < 264 * 60 * 1024) {
      got.push(await late.next('the live stream'));
      length += got[got.length - 1].length;
    }
    assert.ok(Buffer.concat(got).equals(Buffer.concat(parts)), 'the stream as the host sent it');
    await r2.stop();
  },

  nothing_on_disk: async function () {
    // serve.js as ./play web starts it, at home in an empty folder.
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrel-relay-home-'));
    const root = site();
    const before = fs.readdirSync(root);
    const env = Object.assign({}, process.env, { HOME: home, TMPDIR: home, XDG_DATA_HOME: home,
                                                 XDG_CACHE_HOME: home, XDG_CONFIG_HOME: home });
    const r = await startRelayProcess(root, env, home);
    const io = () => Number(fs.readFileSync('/proc/' + r.child.pid + '/io', 'utf8')
                              .match(/^write_bytes: (\d+)/m)[1]);
    const written = io();
    // The page and the relay from one address.
    const page = await fetch(r.http);
    assert.strictEqual(page.status, 200);
    const h = await host(r.url);
    const guest = await join(r.url, h.code, 1);
    await caughtUp(guest);
    const parts = [];
    for (let i = 0; i < 64; i++) parts.push(crypto.randomBytes(32 * 1024));
    for (const p of parts) h.host.send(p);
    for (const p of parts) assert.deepStrictEqual(await guest.next(), p);
    const late = await join(r.url, h.room, null);
    assert.ok((await caughtUp(late)).equals(Buffer.concat(parts)));
    // No file open for writing, no byte written.
    const fds = '/proc/' + r.child.pid + '/fd';
    for (const fd of fs.readdirSync(fds)) {
      let target;
      try {
        target = fs.readlinkSync(path.join(fds, fd));
      } catch (e) {
        continue;
      }
      if (!target.startsWith('/')) continue;
      const flags = parseInt(fs.readFileSync('/proc/' + r.child.pid + '/fdinfo/' + fd, 'utf8')
                               .match(/^flags:\s+(\d+)/m)[1], 8);
      assert.ok((flags & 3) === 0 || target.startsWith('/dev/'), target + ' is open for writing');
    }
    for (const c of [h.host, guest, late]) await c.close();
    assert.strictEqual(io(), written, 'the relay wrote to disk');
    await r.stop();
    assert.deepStrictEqual(fs.readdirSync(home), []);
    assert.deepStrictEqual(fs.readdirSync(root), before);
    fs.rmSync(home, { recursive: true, force: true });
    fs.rmSync(root, { recursive: true, force: true });
  },
};

run(CASES);
