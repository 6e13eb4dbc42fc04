// What the together cases share (together_test.js): the site with its relay
// and Chromium, devices as browser contexts, rooms opened and joined, keys
// from the seat whose turn it is, and the comparisons of frames and states
// between the devices and with the headless driver.
'use strict';
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const {
  CHROMIUM_FLAGS, tempDir, picture, serveSite, canvasRGBA, waitFor, speechStandIn, check, playByEar, stored,
} = require('./browser.js');
const { differences, describe } = require('./screen.js');

// args: the test's (parseArgs), browser: chromiumOrSkip's.
module.exports = function (args, browser) {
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

  // From the title to the first board: one round of one question each (or
  // questions), Ann (the host) and Bob (the guest); unconfirmed: up to "Are
  // you finished?".
  async function setUp(host, guest, unconfirmed, questions) {
    await said(host, 'quadrelle games presents.');
    await guest.keyboard.press('Space');  // the title takes anyone's key
    await said(host, 'press enter when finished.');
    // A key at a time, as a person types: the game's type-ahead holds 15.
    await host.keyboard.type('1 ' + (questions || 1) + ' Ann', { delay: 80 });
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

  return {
    SHOTS, withRelay, device, shot, state, openRoom, joinRoom, caughtUp, bySeats, setUp, said,
    sameFrames, sameTurns, driverPlays, driverFrame, waitForEnd, stored, atTheEnd, owner, spokenCount,
    toQuestionOf, noErrors,
  };
};
