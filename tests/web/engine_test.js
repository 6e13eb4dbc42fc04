// The web page's engine in headless Chromium: two tabs that finish games
// keep both winners in the hall of fame; the sound rests in silence and wakes
// for the next tone, and no timer wakes the game while it waits for a key;
// the first frame does not wait for a voice, and texts said meanwhile are
// spoken when the voice comes.
//
//   node engine_test.js --site DIR CASE...
//
// Exits 77 (skipped) when playwright-core, Chromium or the built site is
// missing, with the reason.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { serve } = require('../../src/platform/web/serve.js');
const {
  CHROMIUM_FLAGS, parseArgs, chromiumOrSkip, waitFor, check, runCases, playByEar,
} = require('./browser.js');

const args = parseArgs(process.argv);
const { chromium, executablePath: chromiumPath } = chromiumOrSkip(args.site);

// ---- the browser ----

// A recording stand-in for the browser's speechSynthesis. Its one voice is
// there from the start, or (late) only once the page calls
// window.giveVoice(), which fires voiceschanged as a browser does when its
// voices have loaded.
function speechStandIn(late) {
  const spoken = [];
  // The player has chosen this device's voice (the recorder) over the page's own.
  localStorage.setItem('quadrelle-voice', 'device');
  window.spokenTexts = spoken;
  const voice = { name: 'Recorder', lang: 'en-US', default: true, localService: true,
                  voiceURI: 'recorder' };
  let voices = late ? [] : [voice];
  const listeners = [];
  Object.defineProperty(window, 'speechSynthesis', {
    configurable: true,
    value: {
      getVoices: function () { return voices.slice(); },
      speak: function (u) { spoken.push(u.text); },
      cancel: function () {},
      addEventListener: function (type, f) { if (type === 'voiceschanged') listeners.push(f); },
    },
  });
  window.SpeechSynthesisUtterance = function (text) { this.text = text; };
  window.giveVoice = function () {
    voices = [voice];
    for (const f of listeners) f(new Event('voiceschanged'));
  };
}

async function withBrowser(fn) {
  const site = await new Promise(function (resolve) {
    serve(args.site, 0, '127.0.0.1', function (server, url) { resolve({ server, url }); });
  });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrel-web-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath, headless: true, args: CHROMIUM_FLAGS,
  });
  const log = { errors: [], warnings: [] };
  context.on('page', watch);
  function watch(page) {
    page.on('console', function (m) {
      if (m.type() === 'error') log.errors.push(m.text());
      if (m.type() === 'warning') log.warnings.push(m.text());
    });
    page.on('pageerror', function (e) { log.errors.push(String(e)); });
  }
  try {
    const page = context.pages()[0] || await context.newPage();
    watch(page);
    await fn(context, page, site.url, log);
  } catch (e) {
    if (log.errors.length) e.message += '\n  console errors: ' + log.errors.join(' | ');
    throw e;
  } finally {
    await context.close();
    site.server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

function q(page, what) {
  return page.evaluate(function (w) { return Module.quadrel[w]; }, what);
}

// Waits for the game's last spoken text to be text.
function lastSpoken(page, text) {
  return waitFor(page, function (t) {
    return window.spokenTexts[window.spokenTexts.length - 1] === t;
  }, text, JSON.stringify(text));
}

// From a fresh page to the set-up form, with the first key (which lets the
// sound start) cutting the title short.
async function toSetupForm(page, url, seed) {
  await page.goto(url + '?seed=' + seed);
  await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
  await page.keyboard.press('Space');
  await lastSpoken(page, 'press enter when finished.');
}

// Hall of fame rows as the file keeps them: the names, in order.
function namesIn(hof) {
  return (Buffer.from(hof).toString('latin1').match(/[A-Za-z]{2,}(?=\0)/g) || []);
}

// The stored hof.dat, straight from the page's IndexedDB.
function storedHof(page) {
  return page.evaluate(function () {
    return new Promise(function (resolve, reject) {
      const req = indexedDB.open('quadrelle', 1);
      req.onsuccess = function () {
        const get = req.result.transaction('files').objectStore('files').get('hof.dat');
        get.onsuccess = function () { resolve(get.result ? Array.from(get.result) : null); };
        get.onerror = function () { reject(get.error); };
      };
      req.onerror = function () { reject(req.error); };
    });
  });
}

// ---- the cases ----

const CASES = {
  // Two tabs open at once, each at the set-up form (each has read the saves
  // as they were then). Ann's game ends first in one tab, then Bob's in the
  // other: Bob's hall of fame is read when his game ends, with Ann in it, and
  // the stored hof.dat keeps both.
  two_tabs_keep_both_winners: async function () {
    await withBrowser(async function (context, first, url, log) {
      await first.addInitScript(speechStandIn, false);
      const second = await context.newPage();
      await second.addInitScript(speechStandIn, false);
      await toSetupForm(first, url, 7);
      await toSetupForm(second, url, 8);
      await first.keyboard.type('1 1 Ann');
      await playByEar(first);
      await second.keyboard.type('1 1 Bob');
      await playByEar(second);
      await second.evaluate(function () { return Module.quadrel.saved(); });
      const stored = await storedHof(second);
      check(stored !== null, 'no hof.dat was stored');
      const names = namesIn(stored);
      check(names.includes('Ann') && names.includes('Bob'),
            'the stored hall of fame lost a winner: ' + JSON.stringify(names));
      // Bob's tab wrote the table it read at the end of his game.
      const bobs = await second.evaluate(function () {
        return Array.from(Module.FS.readFile('/game/hof.dat'));
      });
      check(JSON.stringify(bobs) === JSON.stringify(stored),
            'the stored hof.dat is not the one Bob\'s game wrote');
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      check(log.warnings.length === 0, 'console warnings: ' + log.warnings.join(' | '));
    });
  },

  // The first key starts the sound (the title tune). At the set-up form the
  // game is silent: after a second the audio context rests (suspended, no
  // blocks made) and the game sleeps unless the clock's second comes round;
  // at "Are you finished?", a key read, it does not wake at all. The board
  // sweep's tones then wake the sound, and they are heard.
  audio_rests_and_wakes_for_a_tone: async function () {
    await withBrowser(async function (context, page, url, log) {
      await page.addInitScript(speechStandIn, false);
      await toSetupForm(page, url, 5);
      await waitFor(page, function () { return Module.quadrel.audioBlocks > 0; }, null,
                    'the title tune\'s sound');
      await waitFor(page, function () { return Module.quadrel.audioState() === 'suspended'; },
                    null, 'the sound to rest at the set-up form');
      const rest = { blocks: await q(page, 'audioBlocks'), sleeps: await q(page, 'sleeps') };
      await page.waitForTimeout(3000);
      const later = { blocks: await q(page, 'audioBlocks'), sleeps: await q(page, 'sleeps'),
                      state: await page.evaluate(function () { return Module.quadrel.audioState(); }) };
      check(later.state === 'suspended' && later.blocks === rest.blocks,
            'the resting sound went on: ' + JSON.stringify([rest, later]));
      // The form polls for keys: one wake a second at most (its clock).
      check(later.sleeps - rest.sleeps <= 4,
            (later.sleeps - rest.sleeps) + ' wakes in 3 s at the set-up form');

      await page.keyboard.type('1 1 ann');
      await page.keyboard.press('Enter');
      await lastSpoken(page, 'Are you finished?');
      await page.waitForTimeout(500);
      const asked = await q(page, 'sleeps');
      await page.waitForTimeout(3000);
      const wakes = (await q(page, 'sleeps')) - asked;
      check(wakes === 0, wakes + ' wakes in 3 s in a key read');
      check(await page.evaluate(function () { return Module.quadrel.audioState(); }) === 'suspended',
            'the sound woke without a tone');

      const before = await q(page, 'audioBlocks');
      await page.keyboard.press('y');
      await waitFor(page, function () { return Module.quadrel.audioWakes > 0; }, null,
                    'the board sweep to wake the sound');
      await waitFor(page, function (b) {
        return Module.quadrel.audioState() === 'running' && Module.quadrel.audioBlocks > b &&
               Module.quadrel.toneDelays.length > 0;
      }, before, 'the board sweep\'s tones');
      check(await q(page, 'audioPeak') > 0.05, 'the tones are silent');
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      check(log.warnings.length === 0, 'console warnings: ' + log.warnings.join(' | '));
    });
  },

  // A browser whose voices have not loaded: the title's first frame comes
  // without them, the game speaks (the page holds the texts), and once the
  // voice comes the held texts are said, in order, then the later ones as
  // they come. Headless Chromium itself, with no voice at all, also shows
  // the title.
  first_frame_without_voice: async function () {
    await withBrowser(async function (context, page, url, log) {
      await page.addInitScript(speechStandIn, true);
      await page.goto(url + '?seed=5');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      // The voice comes as soon as the page holds a text, in the page itself:
      // a held text older than the page's wait is dropped, so no round trip
      // to the test (slow on a busy machine) may come between.
      const got = await page.evaluate(function () {
        return new Promise(function (resolve) {
          (function look() {
            const held = Module.quadrel.speechHeld();
            if (!held) return setTimeout(look, 2);
            const before = { state: Module.quadrel.speechState(), said: window.spokenTexts.length };
            window.giveVoice();
            resolve({ held: held, before: before, spoken: window.spokenTexts.slice() });
          })();
        });
      });
      check(got.before.state === 0 && got.before.said === 0,
            'something was spoken before the voice came');
      const held = got.held, spoken = got.spoken;
      check(spoken.length === held && spoken[0] === 'quadrelle games presents.',
            'the held texts were not said when the voice came: ' + JSON.stringify(spoken));
      await page.keyboard.press('Space');
      await lastSpoken(page, 'press enter when finished.');
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));

      const plain = await context.newPage();
      await plain.goto(url + '?seed=5');
      await waitFor(plain, function () { return Module.quadrel.frames > 1; }, null,
                    'the title in a browser without a voice');
      check(await plain.evaluate(function () { return Module.quadrel.speechState(); }) === 0,
            'headless Chromium has a voice');
    });
  },
};

runCases(CASES, args.cases);
