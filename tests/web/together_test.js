// Playing together in headless Chromium: the host's page, a guest's and a
// watcher's, each a browser context of its own, with the relay of the
// site's own server on 127.0.0.1. A whole two-player game with a watcher:
// every device's state at every turn's end is the host's, their frames are
// the host's wherever the screen is still, and at the game's last prompt
// they are the headless driver's for the saved stream. A guest dropped
// mid-question comes back (on the same page, then on a reloaded one) and
// ends the game with the host's frames; a key out of turn changes nothing;
// a phone joins by typing the code; a saved game plays again; a guest of
// another build is told so; a page on a plain-HTTP local-network address
// plays its sound and voice without an audio worklet. QUADREL_SHOTS=DIR
// keeps screenshots.
//
//   NODE_PATH=build/test/tests/web/node_modules node together_test.js \
//     --site build/web/site --headless BIN --data data CASE...
'use strict';
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const {
  CHROMIUM_FLAGS, parseArgs, skip, chromiumOrSkip, tempDir, gameDir, picture, serveSite, canvasRGBA,
  waitFor, speechStandIn, check, runCases, playByEar,
} = require('./browser.js');
const { differences, describe } = require('./screen.js');

const args = parseArgs(process.argv);
const browser = chromiumOrSkip(args.site);
try {
  require('ws');
} catch (e) {
  skip('the npm package ws is missing: the site is served without its relay');
}
const SHOTS = process.env.QUADREL_SHOTS || null;  // a folder for the screenshots to look at

// The site and its relay served, Chromium launched; fn(chromium, url, server).
async function withRelay(extraFlags, fn) {
  const served = await serveSite(args.site);
  if (!served.server.relay) throw new Error('the site was served without its relay');
  const chromium = await browser.chromium.launch({
    executablePath: browser.executablePath, headless: true,
    args: CHROMIUM_FLAGS.concat(extraFlags || []),
  });
  try {
    await fn(chromium, served.url, served.server);
  } finally {
    await chromium.close();
    served.server.close();
    if (served.server.closeAllConnections) served.server.closeAllConnections();
  }
}

// A device: a browser context of its own, its console's errors kept, with
// the recording speech stand-in unless ownVoice (the page's own voice).
async function device(chromium, options, ownVoice) {
  const context = await chromium.newContext(options || {});
  const page = await context.newPage();
  page.errors = [];
  page.on('console', function (m) { if (m.type() === 'error') page.errors.push(m.text()); });
  page.on('pageerror', function (e) { page.errors.push(String(e)); });
  if (!ownVoice) await page.addInitScript(speechStandIn, false);
  return page;
}

function shot(page, name) {
  if (SHOTS) return page.screenshot({ path: path.join(SHOTS, name + '.png') });
  return null;
}

function state(page) {
  return page.evaluate(function () {
    const t = Module.quadrel.togetherState;
    return { role: t.role, room: t.room, code: t.code, seat: t.seat, live: t.live,
             fed: t.fed, kept: t.keptBytes, dropped: t.droppedKeys, passed: t.passedKeys,
             problem: Module.quadrel.togetherProblem || null, exit: Module.quadrel.exitCode };
  });
}

// At every turn's end the game's hash of its state (turnEnd), kept in
// window.turnHashes; an init script, so a page reloaded mid-game keeps them
// from its first turn.
function keepTurnHashes() {
  window.turnHashes = {};
  document.addEventListener('DOMContentLoaded', function () {
    const q = Module.quadrel;
    const turnEnd = q.turnEnd;
    q.turnEnd = function (turn, hash) {
      window.turnHashes[turn] = hash;
      return turnEnd.call(this, turn, hash);
    };
  });
}

// The page's frame (the #screen canvas) as a hash of its pixels.
function frameHash(page) {
  return page.evaluate(function () {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let h = 0x811c9dc5;
    for (let i = 0; i < d.length; i++) h = Math.imul(h ^ d[i], 0x01000193);
    return (h >>> 0).toString(16);
  });
}

// The prompts at which the game waits with nothing moving on its screen
// (elsewhere the board's cursor jumps or a clock counts).
const STILL_PROMPTS = ['Do you want to solve the fill-in puzzle?', 'Do you want to solve the picture puzzle?',
  'Are you satisfied with your selections?',
  'Thanks for playing.  Press enter to play again or any  other key to exit.'];

// Once every other device has all the stream the host has sent so far, the
// frames of all are the host's (a guest runs a little behind the host, more
// on a busy machine: the frames are taken together again until they agree,
// for at most 20 s).
async function sameFrames(host, others, where) {
  const sent = (await state(host)).kept;
  for (const p of others) {
    await waitFor(p, function (n) { return Module.quadrel.togetherState.fed >= n; }, sent,
                  p.name + ' to have the host\'s stream ' + where, 60000);
  }
  let frames = [];
  for (let i = 0; i < 100; i++) {
    frames = await Promise.all([host].concat(others).map(frameHash));
    if (frames.every(function (f) { return f === frames[0]; })) return;
    await host.waitForTimeout(200);
  }
  for (const p of [host].concat(others)) await shot(p, 'together-differ-' + p.name.replace(/ /g, '-'));
  throw new Error('the frames differ ' + where + ': ' + [host].concat(others).map(function (p, i) {
    return p.name + ' ' + frames[i];
  }).join(', '));
}

// Opens a room on a new device: { page, room, code }.
async function openRoom(chromium, url, options) {
  const page = await device(chromium, options);
  await page.addInitScript(keepTurnHashes);
  await page.goto(url + '?host&seed=5');
  await waitFor(page, function () { return !!Module.quadrel.togetherState.code; }, null, 'the room\'s code');
  const st = await state(page);
  check(st.role === 'host' && /^[A-Z2-9]{6}$/.test(st.code), 'no room: ' + JSON.stringify(st));
  return { page: page, room: st.room, code: st.code };
}

// A guest (or a watcher) on a new device by the room's link, caught up.
async function joinRoom(chromium, url, room, watch, options) {
  const page = await device(chromium, options);
  await page.addInitScript(keepTurnHashes);
  await page.goto(url + '?room=' + room + (watch ? '&seat=watch' : ''));
  await caughtUp(page);
  return page;
}
async function caughtUp(page) {
  try {
    await waitFor(page, function () {
      const t = Module.quadrel.togetherState;
      return t.room && t.live && Module.quadrel.frames > 0;
    }, null, 'the guest to catch up', 90000);
  } catch (e) {
    throw new Error(e.message + ': ' + JSON.stringify(await state(page)) + ' ' +
                    await page.evaluate(function () { return document.getElementById('together-line').textContent; }));
  }
}

// Keys as a player at the host's game presses them, each from the device
// whose turn it is (the host's game says whose key it takes). Before the
// first key at each still prompt the frames of host and others are compared.
function bySeats(host, guest, others) {
  async function who() {
    const owner = await host.evaluate(function () { return Module._web_key_owner(); });
    return owner === 1 ? guest : host;
  }
  let compared = -1;
  const player = {
    prompts: 0,
    press: async function (page, key) {
      const n = await spokenCount(host);
      const last = await host.evaluate(function () { return window.spokenTexts[window.spokenTexts.length - 1]; });
      if (others && n !== compared && STILL_PROMPTS.includes(last)) {
        compared = n;
        player.prompts++;
        await sameFrames(host, others, 'at ' + JSON.stringify(last));
      }
      await (await who()).keyboard.press(key);
      await host.waitForTimeout(60);
    },
    answer: async function (page, text) {
      for (const k of text.split('').concat(['Enter'])) await player.press(page, k);
    },
  };
  return player;
}

// From the title to the first board: one round of one question each, Ann
// (the host) and Bob (the guest); unconfirmed: up to "Are you finished?".
async function setUp(host, guest, unconfirmed) {
  await said(host, 'quadrelle games presents.');
  await guest.keyboard.press('Space');  // the title takes anyone's key
  await said(host, 'press enter when finished.');
  // A key at a time, as a person types: the game's type-ahead holds 15.
  await host.keyboard.type('1 1 Ann', { delay: 80 });
  await host.keyboard.press('ArrowDown');
  await host.keyboard.type('Bob', { delay: 80 });
  await host.waitForTimeout(300);
  await shot(host, 'together-host-form');
  await host.keyboard.press('Enter');
  await said(host, 'Are you finished?');
  if (!unconfirmed) await host.keyboard.press('y');
}
function said(page, text) {
  return waitFor(page, function (t) { return window.spokenTexts.indexOf(t) >= 0; }, text,
                 JSON.stringify(text), 60000);
}

// Every device's hash of the game's state at every turn's end is the host's.
async function sameTurns(host, others) {
  const want = await host.evaluate(function () { return window.turnHashes; });
  const turns = Object.keys(want);
  check(turns.length > 0, 'the host\'s game ended no turn');
  for (const other of others) {
    await waitFor(other, function (n) { return Object.keys(window.turnHashes).length >= n; },
                  turns.length, 'every turn\'s end on ' + other.name);
    const got = await other.evaluate(function () { return window.turnHashes; });
    for (const turn of turns) {
      check(got[turn] === want[turn], other.name + '\'s state at the end of turn ' + turn + ' is not the ' +
            'host\'s: ' + got[turn] + ' against ' + want[turn]);
    }
  }
  return turns.length;
}

// The host's stream so far (the bytes the panel's Save writes) played by
// the headless driver: { status, stderr, frame } (its last frame).
async function driverPlays(host) {
  const dir = tempDir('stream');
  const b64 = await host.evaluate(function () {
    const t = Module.quadrel.togetherState;
    let s = '';
    for (const c of t.kept) {
      for (let i = 0; i < c.length; i += 0x8000) s += String.fromCharCode.apply(null, c.subarray(i, i + 0x8000));
    }
    return btoa(s);
  });
  const file = path.join(dir, 'game.qdstream');
  fs.writeFileSync(file, Buffer.from(b64, 'base64'));
  const r = spawnSync(args.headless, ['--play', file, '--screen', path.join(dir, 'end.png')],
                      { cwd: dir, encoding: 'utf8' });
  const got = { status: r.status, stderr: r.stderr, frame: fs.existsSync(path.join(dir, 'end.png')) ? picture(dir, 'end.png') : null };
  if (SHOTS && got.frame) fs.copyFileSync(path.join(dir, 'end.png'), path.join(SHOTS, 'together-driver.png'));
  fs.rmSync(dir, { recursive: true, force: true });
  return got;
}

// At the game's last prompt, still: the stream so far, played by the
// headless driver, runs to its end (the game's state at every turn's end the
// recorded one, which it checks) and ends on every page's frame.
async function driverFrame(host, pages) {
  const r = await driverPlays(host);
  check(r.status === 3 && /ends before the game does/.test(r.stderr),
        'the headless driver did not play the stream to its end: ' + r.status + ' ' + r.stderr);
  for (const p of pages) {
    const d = differences(await canvasRGBA(p), r.frame);
    check(d.length === 0, p.name + '\'s frame is not the headless driver\'s: ' + describe(d));
  }
}

// Waits until the page's frame is the picture (a saved game plays at its
// own pace); 0, or throws with the differences.
async function waitForEnd(page, pic) {
  let d = [];
  for (let i = 0; i < 120; i++) {
    d = differences(await canvasRGBA(page), pic);
    if (d.length === 0) return 0;
    await page.waitForTimeout(250);
  }
  throw new Error('the frame is not the headless driver\'s: ' + describe(d));
}

// A stored file of the page (null when none), opened as saves.js opens it.
function stored(page, name) {
  return page.evaluate(function (name) {
    return new Promise(function (resolve, reject) {
      const req = indexedDB.open('quadrelle', 1);
      req.onupgradeneeded = function () { req.result.createObjectStore('files'); };
      req.onsuccess = function () {
        const get = req.result.transaction('files').objectStore('files').get(name);
        get.onsuccess = function () {
          req.result.close();
          resolve(get.result ? Array.from(get.result) : null);
        };
        get.onerror = function () { reject(get.error); };
      };
      req.onerror = function () { reject(req.error); };
    });
  }, name);
}

function atTheEnd(spoken) { return spoken[spoken.length - 1].startsWith('Thanks for playing.'); }

function owner(host) { return host.evaluate(function () { return Module._web_key_owner(); }); }
function spokenCount(page) { return page.evaluate(function () { return window.spokenTexts.length; }); }

// Plays on until the host's game asks seat's question (owner seat, "is it"
// and an answer the last things said), the question left unanswered.
async function toQuestionOf(host, player, seat) {
  let past = 0;
  for (let tries = 0; tries < 8; tries++) {
    await playByEar(host, player, function (spoken) {
      return spoken.length > past && spoken[spoken.length - 2] === 'is it ';
    });
    past = await spokenCount(host);
    if (await owner(host) === seat) return;
  }
  throw new Error('the host\'s game never asked seat ' + seat + ' a question');
}

function noErrors(pages) {
  for (const p of pages) check(p.errors.length === 0, p.name + '\'s console errors: ' + p.errors.join(' | '));
}

const CASES = {
  // Ann hosts, Bob plays on his own device, a third only watches: a whole
  // game to the hall of fame, every key from the device whose turn it is.
  // Every device's frame at every turn's end is the host's and the headless
  // driver's for the saved stream; the hall of fame is stored on the host's
  // device alone.
  whole_game_with_a_watcher: async function () {
    await withRelay([], async function (chromium, url) {
      const h = await openRoom(chromium, url);
      const host = h.page;
      const guest = await joinRoom(chromium, url, h.room, false);
      const watcher = await joinRoom(chromium, url, h.room, true);
      host.name = 'the host';
      guest.name = 'the guest';
      watcher.name = 'the watcher';
      check((await state(guest)).seat === 1, 'the guest has no seat of its own');
      check((await state(watcher)).seat === null, 'the watcher took a seat');
      await setUp(host, guest);
      const player = bySeats(host, guest, [guest, watcher]);
      await playByEar(host, player, atTheEnd);
      await sameFrames(host, [guest, watcher], 'at the game\'s end');
      await driverFrame(host, [host, guest, watcher]);
      await playByEar(host, player);
      check(player.prompts >= 3, 'the frames were compared at ' + player.prompts + ' prompts only');
      check(await sameTurns(host, [guest, watcher]) >= 2, 'the game had fewer than two turns');
      const whole = await driverPlays(host);
      check(whole.status === 0, 'the headless driver did not play the whole game: ' + whole.status + ' ' + whole.stderr);
      await shot(host, 'together-host-end');
      check(await stored(host, 'hof.dat') !== null, 'the host stored no hall of fame');
      for (const p of [guest, watcher]) {
        check(await stored(p, 'hof.dat') === null, p.name + ' stored a hall of fame of its own');
      }
      check((await state(host)).dropped === 0, 'the host dropped a key of the guest\'s turn');
      noErrors([host, guest, watcher]);
    });
  },

  // The guest's connection is lost while its question waits, then its
  // page is reloaded (a phone that dropped the tab): each time it comes
  // back to its own seat, catches up from the stream's start, answers, and
  // ends the game with the host's frames.
  guest_dropped_mid_question_comes_back: async function () {
    await withRelay([], async function (chromium, url) {
      const h = await openRoom(chromium, url);
      const host = h.page;
      const guest = await joinRoom(chromium, url, h.room, false);
      host.name = 'the host';
      guest.name = 'the guest';
      await setUp(host, guest);
      const player = bySeats(host, guest, [guest]);
      await toQuestionOf(host, player, 1);
      await guest.evaluate(function () {
        window.samePage = true;
        Module.quadrel.togetherState.socket.close();
      });
      await waitFor(guest, function () {
        const t = Module.quadrel.togetherState;
        return t.socket && t.socket.readyState === 1 && t.live;
      }, null, 'the guest to be back', 20000);
      // Its game goes on from where it was: the stream again from its start,
      // less what it had, and nothing went apart.
      await host.waitForTimeout(3000);
      const again = await guest.evaluate(function () {
        return { same: window.samePage === true, problem: Module.quadrel.togetherProblem || null,
                 differed: Module.quadrel.togetherState.differed, seat: Module.quadrel.togetherState.seat };
      });
      check(again.same && again.problem === null && again.differed === null && again.seat === 1,
            'the guest did not come back where it was: ' + JSON.stringify(again));
      await guest.reload();
      await caughtUp(guest);
      const back = await state(guest);
      check(back.seat === 1, 'the guest came back to seat ' + back.seat);
      await shot(guest, 'together-guest-back');
      await playByEar(host, player, atTheEnd);
      await sameFrames(host, [guest], 'at the game\'s end');
      await driverFrame(host, [host, guest]);
      await playByEar(host, player);
      await sameTurns(host, [guest]);
      check((await state(guest)).problem === null, 'the guest went apart from the host');
      noErrors([host, guest]);
    });
  },

  // The guest presses Y where the host's Y would go on: at the set-up
  // form's "Are you finished?" (the form is the host's alone) and at the
  // host's question. The host's game takes no key from it, says nothing
  // new and its frame stays as it was (the form has no clock); the host's
  // own Y goes on.
  key_out_of_turn_changes_nothing: async function () {
    await withRelay([], async function (chromium, url) {
      const h = await openRoom(chromium, url);
      const host = h.page;
      const guest = await joinRoom(chromium, url, h.room, false);
      host.name = 'the host';
      guest.name = 'the guest';
      async function outOfTurn(where, sameFrame) {
        await host.waitForTimeout(1000);
        const before = { spoken: await spokenCount(host), frame: await canvasRGBA(host), st: await state(host) };
        await guest.keyboard.press('y');
        await waitFor(host, function (n) { return Module.quadrel.togetherState.droppedKeys > n; },
                      before.st.dropped, 'the guest\'s key at the host ' + where);
        await host.waitForTimeout(1500);
        check(await spokenCount(host) === before.spoken, 'the host\'s game went on ' + where);
        check((await state(host)).passed === before.st.passed, 'the host passed a key out of turn ' + where);
        if (sameFrame) {
          check((await canvasRGBA(host)).equals(before.frame), 'the host\'s frame changed ' + where);
        }
        await host.keyboard.press('y');
        await waitFor(host, function (n) { return window.spokenTexts.length > n; }, before.spoken,
                      'the host\'s own answer ' + where);
      }
      await setUp(host, guest, true);
      await outOfTurn('at the set-up form', true);
      await toQuestionOf(host, bySeats(host, guest), 0);
      await outOfTurn('at the host\'s question', false);
      noErrors([host, guest]);
    });
  },

  // A phone (touch, 390 x 844) opens the site, types the host's code in the
  // Play together panel and takes the second seat; its Any key starts the
  // host's game from the title, which takes anyone's key.
  phone_joins_by_typing_the_code: async function () {
    await withRelay([], async function (chromium, url) {
      const h = await openRoom(chromium, url, { viewport: { width: 1280, height: 800 } });
      const host = h.page;
      host.name = 'the host';
      const phone = await device(chromium, { viewport: { width: 390, height: 844 }, hasTouch: true,
                                             isMobile: true, deviceScaleFactor: 3 });
      phone.name = 'the phone';
      await phone.goto(url);
      await waitFor(phone, function () { return Module.quadrel.frames > 0; }, null, 'the phone\'s page');
      await phone.tap('#together-button');
      await phone.tap('#together-code-input');
      await phone.keyboard.type(h.code.slice(0, 3).toLowerCase() + '-' + h.code.slice(3).toLowerCase());
      const box = await phone.locator('#together').boundingBox();
      check(box.x >= 0 && box.x + box.width <= 390 && box.y >= 0 && box.y + box.height <= 844,
            'the panel does not fit the phone: ' + JSON.stringify(box));
      await shot(phone, 'together-phone-code');
      await Promise.all([phone.waitForURL(/[?&]room=/), phone.tap('#together-seat')]);
      await phone.waitForLoadState();
      await caughtUp(phone);
      check((await state(phone)).seat === 1, 'the phone took no seat');
      await said(host, 'quadrelle games presents.');
      await phone.tap('#pad button.any');
      await said(host, 'press enter when finished.');
      await host.waitForTimeout(1500);
      await shot(host, 'together-host-room');
      await shot(phone, 'together-phone-form');
      noErrors([host, phone]);
    });
  },

  // A saved game (recorded by the headless driver: the title, the set-up
  // form half filled in) watched again in the page, chosen as a file in the
  // panel and by ?watch=ADDRESS: the page plays it to its end and shows the
  // driver's last frame.
  saved_game_watched_again: async function () {
    const dir = gameDir(args.data);
    fs.writeFileSync(path.join(dir, 'keys.txt'), 'Space\nwait 3000\ntype 2 3 ann\nwait 2000\n');
    const rec = spawnSync(args.headless, ['--keys', 'keys.txt', '--seed', '5', '--record', 'game.qdstream',
                                          '--screen', 'end.png'], { cwd: dir, encoding: 'utf8' });
    check(rec.status === 0, 'quadrel-headless --record failed: ' + rec.stderr);
    const end = picture(dir, 'end.png');
    const file = path.join(dir, 'game.qdstream');
    await withRelay([], async function (chromium, url) {
      const page = await device(chromium);
      page.name = 'the page';
      await page.goto(url);
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the page');
      await page.click('#together-button');
      await Promise.all([page.waitForURL(/[?&]watch=file/), page.setInputFiles('#together-file', file)]);
      await page.waitForLoadState();
      async function plays(how) {
        try {
          await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, how);
          const diffs = await waitForEnd(page, end);
          check(diffs === 0, how + ': the last frame is not the driver\'s');
        } catch (e) {
          throw new Error(how + ': ' + e.message);
        }
      }
      await plays('the file chosen');
      await page.route('**/saved/game.qdstream', function (route) {
        route.fulfill({ status: 200, contentType: 'application/octet-stream', body: fs.readFileSync(file) });
      });
      await page.goto(url + '?watch=saved/game.qdstream');
      await plays('?watch=');
      check((await state(page)).role === 'file', 'the page did not play the saved game');
      noErrors([page]);
    });
    fs.rmSync(dir, { recursive: true, force: true });
  },

  // A guest whose page is another build than the host's is told so in a
  // sentence and offered a reload; its game does not start.
  other_build_is_told: async function () {
    await withRelay([], async function (chromium, url) {
      const h = await openRoom(chromium, url);
      const guest = await device(chromium);
      await guest.route('**/together.js', async function (route) {
        const r = await route.fetch();
        const text = (await r.text()).replace(/^const QUADREL_BUILD = .*$/m, 'const QUADREL_BUILD = \'other\';');
        await route.fulfill({ status: 200, contentType: 'text/javascript', body: text });
      });
      await guest.goto(url + '?room=' + h.room);
      await waitFor(guest, function () { return !!Module.quadrel.togetherProblem; }, null, 'the sentence');
      const st = await state(guest);
      check(/another version/.test(st.problem), 'the guest was told: ' + st.problem);
      check(await guest.locator('#together-problem button').textContent() === 'Reload', 'no Reload offered');
      check(await guest.evaluate(function () { return Module.quadrel.frames; }) === 0,
            'the guest\'s game started on another build');
      check((await state(h.page)).room === h.room, 'the host lost its room');
    });
  },

  // http://lan.test:PORT/ (the name mapped to 127.0.0.1) is no secure
  // context: no audio worklet, no service worker. The speaker's tones and the
  // page's own voice still reach the speakers, through the same processor
  // on the page's thread.
  lan_page_sound_and_voice: async function () {
    await withRelay(['--host-resolver-rules=MAP lan.test 127.0.0.1'], async function (chromium, url) {
      const page = await device(chromium, {}, true);
      await page.goto(url.replace('127.0.0.1', 'lan.test') + '?seed=5');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      const secure = await page.evaluate(function () {
        return { secure: window.isSecureContext, worklet: typeof AudioWorkletNode };
      });
      check(secure.secure === false, 'http://lan.test is a secure context: the case tests nothing');
      // The title's tune starts with the first key.
      await page.keyboard.press('Space');
      await waitFor(page, function () {
        return Module.quadrel.audioPath === 'page' && Module.quadrel.audioPeak > 0.05;
      }, null, 'the title tune\'s tones from the page\'s thread');
      await waitFor(page, function () { return Module.quadrel.voiceReadyAt !== null; }, null,
                    'the page\'s own voice');
      check(await page.evaluate(function () { return Module.quadrel.voice(); }) === 'page',
            'the page\'s own voice does not speak here');
      await waitFor(page, function () { return Module.quadrel.speechBlocks > 20; }, null,
                    'blocks of speech mixed into the sound', 60000);
      check(page.errors.length === 0, 'console errors: ' + page.errors.join(' | '));
    });
  },
};

runCases(CASES, args.cases);
