// The game's side of playing together, in headless Chromium: a host page
// records the stream of its game (Module.quadrel.streamOut); a second page,
// a guest, plays those bytes and shows the same frames; a key typed on the
// guest goes out through sendKey and never into its own game; the host
// takes a guest's key (_web_key_bytes) and says whose key it takes
// (_web_key_owner); both report the same state hash at a turn's end.
//
//   node game_stream_test.js --site DIR CASE...
//
// Exits 77 (skipped) when playwright-core, Chromium or the built site is
// missing. The page's own side of playing together (rooms, the relay) is
// not needed: the test carries the bytes from one page to the other.
'use strict';
const {
  parseArgs, chromiumOrSkip, withBrowser, speechStandIn, waitFor, check, runCases, canvasRGBA,
  playByEar,
} = require('./browser.js');

const args = parseArgs(process.argv);
const browser = chromiumOrSkip(args.site);

// An init script: Module.quadrel.together is set as soon as page.js makes
// Module, before the game's main runs, and what the game hands the page is
// kept in window.together.
function togetherStandIn(choice) {
  const kept = { out: [], turns: [], keys: [], problems: [], ended: false };
  window.together = kept;
  let m;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: function () { return m; },
    set: function (v) {
      m = v;
      if (!v || !v.quadrel) return;
      v.quadrel.together = choice;
      v.quadrel.streamOut = function (bytes) { kept.out.push(Array.from(bytes)); };
      v.quadrel.turnEnd = function (turn, hash) { kept.turns.push([turn, hash]); };
      v.quadrel.gameEnd = function () { kept.ended = true; };
      v.quadrel.sendKey = function (b0, b1) { kept.keys.push([b0, b1]); };
      v.quadrel.streamProblem = function (text) { kept.problems.push(text); };
    },
  });
}

async function openAs(context, url, choice, seed) {
  const page = await context.newPage();
  await page.addInitScript(speechStandIn, false);
  await page.addInitScript(togetherStandIn, choice);
  await page.goto(url + (seed === undefined ? '' : '?seed=' + seed));
  await waitFor(page, function () { return window.Module && typeof Module._web_stream_in === 'function'; },
                null, 'the game\'s program');
  return page;
}

function lastSpoken(page, text) {
  return waitFor(page, function (t) {
    return window.spokenTexts[window.spokenTexts.length - 1] === t;
  }, text, JSON.stringify(text));
}

// The host's bytes not yet carried, taken.
async function takeOut(host) {
  const chunks = await host.evaluate(function () {
    const c = window.together.out;
    window.together.out = [];
    return c;
  });
  return [].concat.apply([], chunks);
}

// Into the guest's game, as the page's _web_stream_in would bring them.
function feed(guest, bytes) {
  return guest.evaluate(function (b) {
    const p = Module._malloc(b.length || 1);
    Module.HEAPU8.set(b, p);
    Module._web_stream_in(p, b.length);
    Module._free(p);
  }, bytes);
}

// Carries the host's bytes until the guest's frame is the host's.
async function sameFrames(host, guest, what) {
  let a = null, b = null;
  for (let i = 0; i < 100; i++) {
    const bytes = await takeOut(host);
    if (bytes.length) await feed(guest, bytes);
    await guest.waitForTimeout(100);
    a = await canvasRGBA(host);
    b = await canvasRGBA(guest);
    if (a.equals(b)) return;
  }
  throw new Error(what + ': the guest\'s frame is not the host\'s');
}

const CASES = {
  guest_shows_the_hosts_frames: async function () {
    await withBrowser(browser, args.site, {}, async function (first, url, log, context) {
      const host = await openAs(context, url, { role: 'host', build: 'test-build', set: '' }, 5);
      const guest = await openAs(context, url, { role: 'guest', build: 'test-build' });
      await guest.evaluate(function () { Module._web_stream_live(); });
      await waitFor(host, function () { return Module.quadrel.frames > 0; }, null, 'the title');
      check(await host.evaluate(function () { return Module._web_key_owner(); }) === -1,
            'the title takes anyone\'s key');
      // The title, cut short by a guest's key as the page hands it to the
      // host (the title polls for it, so nothing needs to wake the game):
      // the set-up form on both.
      await host.evaluate(function () { Module._web_key_bytes(32, -1); });
      await lastSpoken(host, 'press enter when finished.');
      await sameFrames(host, guest, 'the set-up form');
      check(await host.evaluate(function () { return Module._web_key_owner(); }) === 0,
            'the set-up form is the host\'s');
      // A key on the guest goes to the page to send, not into its game.
      await guest.keyboard.press('Enter');
      let keys = await guest.evaluate(function () { return window.together.keys; });
      check(JSON.stringify(keys) === '[[13,-1]]', 'the guest sent ' + JSON.stringify(keys));
      await guest.waitForTimeout(300);
      await sameFrames(host, guest, 'the form after the guest\'s key');
      // A whole game of two players on the host, its bytes carried to the
      // guest as they come, and whose key the host takes watched meanwhile.
      await host.keyboard.type('1 1 Ann       Bob');
      let carrying = true;
      const owners = new Set();
      const carrier = (async function () {
        while (carrying) {
          const bytes = await takeOut(host);
          if (bytes.length) await feed(guest, bytes);
          owners.add(await host.evaluate(function () { return Module._web_key_owner(); }));
          await host.waitForTimeout(50);
        }
      })();
      await playByEar(host);
      carrying = false;
      await carrier;
      await feed(guest, await takeOut(host));
      await waitFor(guest, function () { return window.together.ended; }, null, 'the guest\'s game end');
      const turns = await Promise.all([host, guest].map(function (p) {
        return p.evaluate(function () { return JSON.stringify(window.together.turns); });
      }));
      check(turns[0] !== '[]', 'no turn ended on the host');
      check(turns[0] === turns[1], 'the turns\' hashes differ: host ' + turns[0] + ', guest ' + turns[1]);
      const codes = await Promise.all([host, guest].map(function (p) {
        return p.evaluate(function () { return Module.quadrel.exitCode; });
      }));
      check(codes[0] === 0 && codes[1] === 0, 'exit codes ' + codes);
      // The first player's turns and the form are the host's seat, Bob's turn his.
      check(owners.has(0) && owners.has(1) && !owners.has(2),
            'the seats whose keys were taken: ' + Array.from(owners).join(', '));
      check((await canvasRGBA(host)).equals(await canvasRGBA(guest)), 'the last frames differ');
      // The guest heard nothing but the stream and never wrote a save.
      const problems = await guest.evaluate(function () { return window.together.problems; });
      check(problems.length === 0, 'the guest found problems: ' + problems.join(' | '));
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
  },
  a_saved_game_plays_at_its_pace_and_a_joiner_catches_up: async function () {
    await withBrowser(browser, args.site, {}, async function (first, url, log, context) {
      const host = await openAs(context, url, { role: 'host', build: 'test-build', set: '' }, 5);
      await waitFor(host, function () { return Module.quadrel.frames > 0; }, null, 'the title');
      const started = Date.now();
      await host.waitForTimeout(2500);
      await host.keyboard.press('Space');
      await lastSpoken(host, 'press enter when finished.');
      await host.waitForTimeout(500);
      const spanS = (Date.now() - started) / 1000;
      const bytes = await takeOut(host);
      // Watched again: live before its bytes, so at the recording's pace.
      const watcher = await openAs(context, url, { role: 'guest', build: 'test-build' });
      await watcher.evaluate(function () { Module._web_stream_live(); });
      let t0 = Date.now();
      await feed(watcher, bytes);
      const want = await canvasRGBA(host);
      for (let i = 0; i < 600 && !(await canvasRGBA(watcher)).equals(want); i++) await watcher.waitForTimeout(100);
      const watchedS = (Date.now() - t0) / 1000;
      check((await canvasRGBA(watcher)).equals(want), 'the watcher\'s frame is not the host\'s');
      check(watchedS > spanS * 0.6, 'watched in ' + watchedS + ' s, played in ' + spanS + ' s');
      // Joining: the kept bytes first, then live: fast-forward, without a word said.
      const joiner = await openAs(context, url, { role: 'guest', build: 'test-build' });
      t0 = Date.now();
      await feed(joiner, bytes);
      await joiner.evaluate(function () { Module._web_stream_live(); });
      for (let i = 0; i < 100 && !(await canvasRGBA(joiner)).equals(want); i++) await joiner.waitForTimeout(50);
      const joinedS = (Date.now() - t0) / 1000;
      check((await canvasRGBA(joiner)).equals(want), 'the joiner\'s frame is not the host\'s');
      check(joinedS < spanS * 0.6, 'caught up in ' + joinedS + ' s, played in ' + spanS + ' s');
      const said = await joiner.evaluate(function () { return window.spokenTexts.length; });
      check(said === 0, 'the joiner spoke while catching up: ' + said + ' texts');
    });
  },
  a_stream_that_does_not_fit_is_told: async function () {
    await withBrowser(browser, args.site, {}, async function (first, url, log, context) {
      const guest = await openAs(context, url, { role: 'guest', build: 'test-build' });
      // Another build's header.
      const header = [0x51, 0x44, 0x53, 0x54, 1, 0, 5].concat(Array.from(Buffer.from('other')), [0]);
      await feed(guest, header);
      await waitFor(guest, function () { return window.together.problems.length > 0; }, null,
                    'the problem');
      const said = await guest.evaluate(function () { return window.together.problems[0]; });
      check(/another build/.test(said), 'said: ' + said);
    });
  },
};

runCases(CASES, args.cases);
