// The page for a player who plays by ear: a bot that reads only the live
// region (what a screen reader reads) plays a whole two-player game, from
// the set-up form to the hall of fame, and the headless driver given the
// same keys at the same times plays the same game up to the first jumping
// cursor's stop, and the page's own game stream played by the driver speaks
// the whole game as the page did; the live region fills with the mode off too,
// and the picture's name says the screen; Tab reaches every control, each
// named and with a focus ring; the page's voice can be silenced for a
// screen reader's; the settings are remembered across a reload; the page's
// own voice speaks at the speed asked.
//
//   node listening_test.js --site DIR --headless BIN --data DIR CASE
'use strict';
const fs = require('fs');
const path = require('path');
const { differences, describe } = require('./screen.js');
const {
  parseArgs, chromiumOrSkip, gameDir, runHeadless, picture, withBrowser, speechStandIn, canvasRGBA,
  waitFor, check, runCases,
} = require('./browser.js');

const args = parseArgs(process.argv);
const browser = chromiumOrSkip(args.site);

const { listener, liveRecorder, playByLiveRegion } = require('./by_ear.js');

function spokenOf(trace) {
  return trace.filter(function (e) { return e.ev === 'speak'; }).map(function (e) { return e.s; });
}

// From the board's first prompt to a question: a key goes on, another
// stops the jumping cursor, again until it stops on a question (where it
// stops is the real clock's).
async function toAQuestion(page) {
  const asked = function () { return window.heard.includes('Is the above answer correct (Y/N)?'); };
  for (let i = 0; i < 40 && !(await page.evaluate(asked)); i++) {
    await page.keyboard.press('Space');
    await page.waitForTimeout(1500);
  }
  await waitFor(page, asked, null, 'a question');
}

// ---- the cases ----

const CASES = {
  // Seed 28, the listening mode on, the device's voice a recorder (the
  // test's own check; the bot never reads it): a whole game of one round
  // for Ann and Bob, played from the live region's lines alone, F11 on the
  // form, "Where am I" and "Say again" on the first board. The headless
  // driver given the same keys at the same times (--listen) plays the same
  // game up to where the jumping cursor first stops, which the real clock
  // decides: it speaks every text the page spoke, in order. The page records
  // its game's stream meanwhile (as a host with no room); the driver playing
  // that stream with the mode on speaks, from the title to the hall of fame,
  // every text the page spoke but the answers to Where am I and Say again
  // (each device's own, never in the stream).
  plays_a_whole_game_by_ear: async function () {
    const bot = listener(args.data);
    await withBrowser(browser, args.site, {}, async function (page, url, log) {
      await page.addInitScript(speechStandIn);
      await page.addInitScript(liveRecorder);
      await page.addInitScript(streamKeeper);
      await page.goto(url + '?seed=28&listen=1');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      check(await page.getAttribute('#listen', 'aria-pressed') === 'true',
            'the Listening button does not show the mode on');
      const script = ['Space'], clock = { last: Date.now() };
      await page.keyboard.press('Space');
      await playByLiveRegion(page, bot, script, clock);
      const heard = bot.heard.join('\n');
      for (const expected of [
        'The set-up form. Number of rounds per game: empty, place 1.',
        'The game board, round 1 of 1, square 1 of 1. It is Ann\'s turn.',
        'The cursor stopped on row ', '25 of 25 squares chosen.', 'The winners: ',
        'The hall of fame. High scores: 1, ']) {
        check(heard.includes(expected), 'never heard "' + expected + '"');
      }
      check(bot.askedWhere && bot.ended, 'the bot did not reach the board and the end');
      // Say again said the board again, in an update of its own.
      const board = bot.heard.filter(function (l) { return l.startsWith('The game board, round 1'); });
      check(board.length >= 2 && board[0] === board[1], 'Say again did not repeat the board: ' +
            JSON.stringify(board));
      check(await page.evaluate(function () { return Module.quadrel.exitCode; }) === 0,
            'the game did not end normally');
      check(!log.errors.length, 'console errors: ' + log.errors.join(' | '));

      // The same keys at the same times, to the headless driver: the same
      // game up to where the jumping cursor first stops (the page's real
      // clock decides that square, the driver's virtual one), spoken the
      // same, Where am I and Say again included.
      const trace = runHeadlessListening(gameDir(args.data), script.join('\n') + '\n');
      const expected = spokenOf(trace);
      const spoken = await page.evaluate(function () { return window.spokenTexts.slice(); });
      const upTo = spoken.findIndex(function (t) { return t.startsWith('The cursor stopped'); });
      check(upTo > 20, 'the page never spoke of the cursor');
      let same = 0;
      while (same < upTo && spoken[same] === expected[same]) same++;
      check(same === upTo, 'the page spoke otherwise than the driver from text ' + same + ' on:\n' +
            '  page:   ' + JSON.stringify(spoken.slice(same, same + 3)) + '\n  driver: ' +
            JSON.stringify(expected.slice(same, same + 3)));

      // The page's stream, played by the driver with the mode on: the whole
      // game spoken as on the page, to the hall of fame and the game's end.
      check(await page.evaluate(function () { return window.streamEnded; }), 'the page\'s stream has no end');
      const played = playStreamListening(gameDir(args.data), await page.evaluate(keptStream));
      const said = spokenOf(played);
      const aid = [];
      let j = 0;
      for (const t of spoken) {
        if (j < said.length && t === said[j]) j++;
        else aid.push(t);
      }
      check(j === said.length, 'the driver playing the page\'s stream spoke otherwise from its text ' + j +
            ' on:\n  driver: ' + JSON.stringify(said.slice(j, j + 3)) + '\n  the page\'s texts the driver ' +
            'did not speak: ' + JSON.stringify(aid.slice(0, 6)));
      const asked = ['The set-up form. ', 'The game board, round 1 of 1', 'The game board, round 1 of 1'];
      check(aid.length === asked.length && aid.every(function (t, i) { return t.startsWith(asked[i]); }),
            'the page spoke more than the stream\'s game and the answers to Where am I and Say again: ' +
            JSON.stringify(aid));
      const screens = said.filter(function (t) { return /^The (hall of fame|game board|set-up form)\. /.test(t); });
      check(screens.length && screens[screens.length - 1].startsWith('The hall of fame. High scores: 1, '),
            'the driver\'s game did not end in the hall of fame: ' + JSON.stringify(screens.slice(-2)));
      const last = played[played.length - 1];
      check(played.some(function (e) { return e.ev === 'exit' && e.code === 0; }) && last.reason !== 'stream',
            'the driver\'s game did not end normally: ' + JSON.stringify(played.slice(-2)));
    });
  },

  // Seed 5, the mode off: the live region is there and fills anyway, a
  // screen at a time, without the cursor's marks, erased texts or the
  // answer clock's ticks; the picture's name follows the screens; F11 stays
  // the game's; the form and the speech are the headless driver's exactly.
  live_region_without_the_mode: async function () {
    const dir = gameDir(args.data);
    const trace = runHeadless(args.headless, dir, 'Space\nwait 3000\nsnap form.png\n', { seed: 5, speech: true });
    const form = picture(dir, 'form.png');
    await withBrowser(browser, args.site, {}, async function (page, url, log) {
      await page.addInitScript(speechStandIn);
      await page.addInitScript(liveRecorder);
      await page.goto(url + '?seed=5');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      const name = function () { return page.getAttribute('#view', 'aria-label'); };
      check(/the title screen/.test(await name()), 'the picture is not named the title: ' + await name());
      check(await page.isHidden('#listen-where') && await page.isHidden('#listen-again'),
            'Where am I and Say again are shown with the mode off');
      await page.keyboard.press('Space');
      await waitFor(page, function () { return window.heard.includes('Press <ENTER> when finished.'); },
                    null, 'the form in the live region');
      await page.waitForTimeout(500);
      const diffs = differences(await canvasRGBA(page), form);
      check(diffs.length === 0, 'the form is not the driver\'s: ' + describe(diffs));
      const spoken = await page.evaluate(function () { return window.spokenTexts.slice(); });
      check(JSON.stringify(spoken) === JSON.stringify(spokenOf(trace)),
            'the page spoke ' + JSON.stringify(spoken) + ', the driver ' + JSON.stringify(spokenOf(trace)));
      // F11 is the game's with the mode off: nothing says where we are.
      await page.keyboard.press('F11');
      await page.waitForTimeout(500);
      const form1 = await page.evaluate(function () { return window.heard.slice(); });
      for (const l of ['Complete the following information.', 'Number of rounds per game (1-50):',
                       'Player 4 name:', 'Press <ENTER> when finished.']) {
        check(form1.includes(l), 'the live region lacks "' + l + '": ' + JSON.stringify(form1));
      }
      check(!form1.some(function (l) { return /^[_ ]*$/.test(l) || l.startsWith('The set-up form'); }),
            'the live region holds a blank, a cursor or an answer to F11: ' + JSON.stringify(form1));
      check(/the set-up form/.test(await name()), 'the picture is not named the form: ' + await name());
      // A game for ann: the board, then a question left to run.
      for (const c of '1 1 ann') await page.keyboard.press(c === ' ' ? 'Space' : c);
      await page.keyboard.press('Enter');
      await waitFor(page, function () { return window.heard.includes('Are you finished (Y/N)?'); }, null,
                    'the form\'s question');
      await page.keyboard.press('y');
      await waitFor(page, function () { return window.heard.includes('Press any key to continue.'); },
                    null, 'the board');
      check(/the game board/.test(await name()), 'the picture is not named the board: ' + await name());
      await toAQuestion(page);
      check(/a question/.test(await name()), 'the picture is not named a question: ' + await name());
      const asked = (await page.evaluate(function () { return window.heard.length; }));
      await page.waitForTimeout(3500);
      const later = await page.evaluate(function (n) { return window.heard.slice(n); }, asked);
      check(!later.some(function (l) { return /^:?[0-9]+$/.test(l); }),
            'the answer clock\'s ticks reach the live region: ' + JSON.stringify(later));
      const all = await page.evaluate(function () { return window.heard.slice(); });
      for (let i = 1; i < all.length; i++) {
        check(all[i] !== all[i - 1] || /^[0-9]+$/.test(all[i]), 'the same line twice in a row: ' + all[i]);
      }
      check(!log.errors.length, 'console errors: ' + log.errors.join(' | '));
    });
  },

  // With the mode on Tab walks the whole page from the picture: every stop
  // named, with a focus ring, in the bar's order; the Settings dialog
  // likewise, Esc closing it. With the mode off Tab from a control of the
  // page moves on (from the picture it is the game's, as it always was).
  tab_walk: async function () {
    await withBrowser(browser, args.site, {}, async function (page, url, log) {
      await page.goto(url + '?seed=5&listen=1');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      const walk = async function (count) {
        const stops = [];
        for (let i = 0; i < count; i++) {
          await page.keyboard.press('Tab');
          stops.push(await page.evaluate(focusedStop));
        }
        return stops;
      };
      // From the picture round to it again (past the page's end, where the
      // browser's own controls would be).
      await page.focus('#view');
      const cycle = [await page.evaluate(focusedStop)];
      for (let i = 0; i < 30; i++) {
        await page.keyboard.press('Tab');
        const st = await page.evaluate(focusedStop);
        if (st.id === 'view') break;
        if (st.tag !== 'BODY') cycle.push(st);
      }
      const ids = cycle.map(function (st) { return st.id || st.tag; });
      const order = ['view', 'voice', 'sound', 'fullscreen', 'sets-button', 'together-button', 'listen', 'listen-where',
                     'listen-again', 'settings-button'];
      check(JSON.stringify(ids.slice(0, order.length)) === JSON.stringify(order) &&
            ids.includes('SUMMARY'), 'the Tab order is ' + JSON.stringify(ids));
      for (const st of cycle) {
        check(st.name.length > 2, (st.id || st.tag) + ' has no name');
        check(st.ring, (st.id || st.tag) + ' shows no focus: ' + st.outline);
      }
      check(cycle.find(function (st) { return st.id === 'listen'; }).pressed === 'true',
            'the Listening button does not show the mode on');
      // Back one with Shift+Tab.
      await page.focus('#settings-button');
      await page.keyboard.press('Shift+Tab');
      check((await page.evaluate(focusedStop)).id === 'listen-again', 'Shift+Tab does not go back');
      // The settings: Enter opens them over the page, Tab walks them, Esc closes.
      await page.focus('#settings-button');
      await page.keyboard.press('Enter');
      await waitFor(page, function () { return !document.getElementById('settings').hidden; }, null,
                    'the settings');
      const inside = [await page.evaluate(focusedStop)].concat(await walk(3));
      check(JSON.stringify(inside.map(function (st) { return st.id; })) ===
            JSON.stringify(['answer-clock', 'voice-rate', 'page-voice-off', 'settings-close']),
            'the settings\' Tab order is ' + JSON.stringify(inside));
      for (const st of inside) check(st.name.length > 2 && st.ring, st.id + ' unnamed or without focus');
      await page.keyboard.press('Escape');
      check(await page.isHidden('#settings'), 'Esc does not close the settings');
      check((await page.evaluate(focusedStop)).id === 'settings-button', 'the focus is lost');

      // The Sets panel: every control named and showing focus.
      await page.click('#sets-button');
      await waitFor(page, function () {
        const p = document.getElementById('sets');
        return p && !p.hidden && p.querySelector('button');
      }, null, 'the Sets panel');
      // Tab's own stops (focus put there by a script shows no ring).
      await page.focus('#sets button');
      const sets = [];
      for (let i = 0; i < 8; i++) {
        await page.keyboard.press('Tab');
        const st = await page.evaluate(focusedStop);
        if (!st.inSets) break;
        sets.push(st);
      }
      check(sets.length >= 3, 'Tab leaves the Sets panel at once: ' + JSON.stringify(sets));
      for (const st of sets) check(st.name.length > 2 && st.ring, 'in the Sets panel ' + JSON.stringify(st));
      await page.keyboard.press('Escape');

      await page.goto(url + '?seed=5&listen=0');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the page again');
      await page.focus('#sound');
      await page.keyboard.press('Tab');
      check((await page.evaluate(focusedStop)).id === 'fullscreen', 'Tab from a button is the game\'s');
      check(!log.errors.length, 'console errors: ' + log.errors.join(' | '));
    });
  },

  // The settings chosen by keyboard (no time limit, 120 words a minute, the
  // page's voice silenced) and the mode turned on by its button: the form
  // then fills the live region while the page says nothing; after a reload
  // all four are as chosen; with the voice back the device's voice speaks
  // at 120 words a minute, and on a question left for a while F11 says the
  // clock still shows 20 seconds.
  settings_remembered: async function () {
    await withBrowser(browser, args.site, {}, async function (page, url, log) {
      await page.addInitScript(speechStandIn);
      await page.addInitScript(liveRecorder);
      // The recorder keeps each text's rate too.
      await page.addInitScript(function () {
        window.spokenRates = [];
        const speak = window.speechSynthesis.speak;
        window.speechSynthesis.speak = function (u) {
          window.spokenRates.push(u.rate === undefined ? 1 : u.rate);
          speak(u);
        };
      });
      await page.goto(url + '?seed=5');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      await page.focus('#settings-button');
      await page.keyboard.press('Enter');
      await waitFor(page, function () { return !document.getElementById('settings').hidden; }, null,
                    'the settings');
      await page.selectOption('#answer-clock', 'none');
      await page.selectOption('#voice-rate', '120');
      await page.focus('#page-voice-off');
      await page.keyboard.press('Space');
      await page.keyboard.press('Escape');
      // The title's words may have been said before.
      const before = await page.evaluate(function () { return window.spokenTexts.length; });
      await page.focus('#listen');
      await page.keyboard.press('Enter');
      check(await page.getAttribute('#listen', 'aria-pressed') === 'true', 'the mode is not shown on');
      await page.focus('#view');
      await page.keyboard.press('Space');
      await waitFor(page, function () { return window.heard.includes('Press <ENTER> when finished.'); },
                    null, 'the form in the live region');
      await page.waitForTimeout(500);
      check(await page.evaluate(function (n) {
        return window.spokenTexts.length === n && Module.quadrel.voiceSaid.length === 0;
      }, before), 'the page spoke with its voice silenced');
      check(await page.textContent('#voice-line') === 'Voice: silenced (Settings)',
            'the voice\'s line says ' + await page.textContent('#voice-line'));
      check((await page.evaluate(function () { return window.heard; })).some(function (l) {
        return l.startsWith('Number of rounds per game: empty');
      }), 'the mode turned on by its button says nothing');

      await page.reload();
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the page again');
      const shown = await page.evaluate(function () {
        return [document.getElementById('listen').getAttribute('aria-pressed'),
                document.getElementById('answer-clock').value, document.getElementById('voice-rate').value,
                document.getElementById('page-voice-off').checked];
      });
      check(JSON.stringify(shown) === JSON.stringify(['true', 'none', '120', true]),
            'after a reload the settings are ' + JSON.stringify(shown));
      await page.click('#settings-button');
      await page.focus('#page-voice-off');
      await page.keyboard.press('Space');
      await page.click('#settings-close');
      await page.focus('#view');
      await page.keyboard.press('Space');
      await waitFor(page, function () { return window.spokenTexts.length > 2; }, null, 'the voice again');
      const rates = await page.evaluate(function () { return window.spokenRates; });
      check(rates.every(function (r) { return Math.abs(r - 120 / 175) < 1e-9; }),
            'the device\'s voice speaks at ' + JSON.stringify(rates));
      for (const c of '1 1 ann') await page.keyboard.press(c === ' ' ? 'Space' : c);
      await page.keyboard.press('Enter');
      await waitFor(page, function () { return window.heard.includes('Are you finished (Y/N)?'); }, null,
                    'the form\'s question');
      await page.keyboard.press('y');
      await waitFor(page, function () { return window.heard.includes('Press any key to continue.'); },
                    null, 'the board');
      await toAQuestion(page);
      await page.waitForTimeout(3500);
      await page.keyboard.press('F11');
      await waitFor(page, function () {
        return window.heard.some(function (l) { return l.startsWith('A question for ann'); });
      }, null, 'where we are on the question');
      const where = await page.evaluate(function () {
        return window.heard.find(function (l) { return l.startsWith('A question for ann'); });
      });
      check(where.endsWith(' 20 seconds left.'), 'the clock ran: ' + where);
      check(!log.errors.length, 'console errors: ' + log.errors.join(' | '));
    });
  },

  // The page's own voice (the site's voice_worker.js and espeak-ng, run in
  // Node) at the speed asked: the same words take more than three times as
  // long at 80 words a minute as at 400, and 0 is the voice's own speed.
  page_voice_speed: async function () {
    const voiceDir = path.join(args.site, 'voice');
    check(fs.existsSync(path.join(voiceDir, 'en-US.data')), 'the site has no voice of its own');
    const dir = fs.mkdtempSync(path.join(require('os').tmpdir(), 'quadrel-voice-'));
    const worker = path.join(dir, 'voice_worker.mjs');
    fs.copyFileSync(path.join(args.site, 'voice_worker.js'), worker);
    const { pathToFileURL } = require('url');
    const { openVoice } = await import(pathToFileURL(worker).href);
    fs.rmSync(dir, { recursive: true, force: true });
    const voice = await openVoice(function (file) {
      const b = fs.readFileSync(path.join(voiceDir, file));
      return Promise.resolve(b.buffer.slice(b.byteOffset, b.byteOffset + b.length));
    }, 'en-US', pathToFileURL(path.join(voiceDir, 'espeak-ng.js')).href);
    const length = function (wpm) {
      let samples = 0;
      voice.setRate(wpm);
      voice.say('Which planet is the largest in the solar system?', function (wav) {
        samples += wav.length;
        return false;
      });
      return samples;
    };
    const own = length(0), slow = length(80), fast = length(400);
    check(slow > 3 * fast, '80 words a minute: ' + slow + ' samples, 400: ' + fast);
    const again = length(0);
    check(Math.abs(again - own) < own / 50 && own < slow && own > fast,
          'the voice\'s own speed is not given back: ' + own + ' then ' + again);
  },
};

// What Tab reached: its id or tag, its accessible name as a screen reader
// finds it, whether it shows a focus ring (run in the page).
function focusedStop() {
  const e = document.activeElement;
  let name = e.getAttribute('aria-label') || '';
  if (!name && e.getAttribute('aria-labelledby')) {
    name = document.getElementById(e.getAttribute('aria-labelledby')).textContent;
  }
  if (!name && e.labels && e.labels.length) name = e.labels[0].textContent;
  if (!name) name = e.textContent || e.title || '';
  const st = getComputedStyle(e);
  return { id: e.id, tag: e.tagName, name: name.trim(), pressed: e.getAttribute('aria-pressed'),
           inSets: !!e.closest('#sets'),
           outline: st.outlineStyle + ' ' + st.outlineWidth,
           ring: st.outlineStyle !== 'none' && parseFloat(st.outlineWidth) >= 2 };
}

// The headless driver with the listening mode on and speech, seed 28.
function runHeadlessListening(dir, script) {
  const { spawnSync } = require('child_process');
  fs.writeFileSync(path.join(dir, 'keys.txt'), script);
  const r = spawnSync(args.headless, ['--keys', 'keys.txt', '--trace', 'trace.jsonl', '--seed', '28',
                                      '--speech', '--listen'], { cwd: dir, encoding: 'utf8' });
  if (r.status !== 0) throw new Error('quadrel-headless failed: ' + (r.error || r.status) + ' ' + r.stderr);
  return fs.readFileSync(path.join(dir, 'trace.jsonl'), 'utf8').trim().split('\n')
    .map(function (l) { return JSON.parse(l); });
}

// An init script: the page's game records its stream as a host's does (as
// soon as page.js makes Module, before main), with no room to send it to;
// the bytes are kept in window.streamChunks.
function streamKeeper() {
  window.streamChunks = [];
  window.streamEnded = false;
  let m;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: function () { return m; },
    set: function (v) {
      m = v;
      if (!v || !v.quadrel) return;
      v.quadrel.together = { role: 'host', build: '', set: '' };
      v.quadrel.streamOut = function (bytes) { window.streamChunks.push(bytes.slice()); };
      v.quadrel.gameEnd = function () { window.streamEnded = true; };
    },
  });
}

// The kept stream, in base64 (run in the page).
function keptStream() {
  let s = '';
  for (const c of window.streamChunks) {
    for (let i = 0; i < c.length; i += 0x8000) s += String.fromCharCode.apply(null, c.subarray(i, i + 0x8000));
  }
  return btoa(s);
}

// The headless driver playing a stream (base64) with the listening mode on:
// its trace.
function playStreamListening(dir, b64) {
  const { spawnSync } = require('child_process');
  fs.writeFileSync(path.join(dir, 'game.qdstream'), Buffer.from(b64, 'base64'));
  const r = spawnSync(args.headless, ['--play', 'game.qdstream', '--trace', 'played.jsonl', '--listen'],
                      { cwd: dir, encoding: 'utf8' });
  if (r.status !== 0) throw new Error('quadrel-headless --play failed: ' + (r.error || r.status) + ' ' + r.stderr);
  return fs.readFileSync(path.join(dir, 'played.jsonl'), 'utf8').trim().split('\n')
    .map(function (l) { return JSON.parse(l); });
}

runCases(CASES, args.cases);
