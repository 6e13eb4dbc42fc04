// The web page's engine in headless Chromium: two tabs that finish games
// keep both winners in the hall of fame, one after the other or at once;
// the saves' database gives way to another tab that deletes it, and a page
// that cannot open it plays without saves; the sound rests in silence and wakes
// for the next tone, and no timer wakes the game while it waits for a key;
// the first frame does not wait for a voice, and texts said meanwhile are
// spoken when the voice comes.
//
//   node engine_test.js --site DIR CASE...
//
// Exits 77 (skipped) when playwright-core, Chromium or the built site is
// missing, with the reason.
'use strict';
const {
  parseArgs, chromiumOrSkip, withBrowser, speechStandIn, waitFor, check, runCases, playByEar, stored,
} = require('./browser.js');

const args = parseArgs(process.argv);
const browser = chromiumOrSkip(args.site);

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

function storedHof(page) { return stored(page, 'hof.dat'); }

// A tab of the site that is no game (the page's own manifest, without the
// icon a browser asks for beside it): the test's hand on the browser's
// storage.
async function storageTab(context, url) {
  await context.route(url + 'favicon.ico', function (route) { route.fulfill({ status: 204 }); });
  const tab = await context.newPage();
  await tab.goto(url + 'manifest.webmanifest');
  return tab;
}

// In a storage tab: holds a read-write transaction on the saves' store, as
// a busy tab would, until window.releaseHold(); resolves once it is held.
function holdStore() {
  return new Promise(function (held, failed) {
    const req = indexedDB.open('quadrelle', 1);
    req.onerror = function () { failed(req.error); };
    req.onsuccess = function () {
      const store = req.result.transaction('files', 'readwrite').objectStore('files');
      let release = false;
      window.releaseHold = function () { release = true; };
      (function busy() {
        store.get('nothing').onsuccess = function () { if (!release) busy(); };
      })();
      held();
    };
  });
}

// In a storage tab: asks to delete the saves' database; resolves with what
// became of it within ms ('deleted', or 'blocked' when it still waits).
function deleteDatabase(ms) {
  return new Promise(function (resolve) {
    const req = indexedDB.deleteDatabase('quadrelle');
    const timer = setTimeout(function () { resolve('blocked'); }, ms);
    req.onsuccess = function () {
      clearTimeout(timer);
      resolve('deleted');
    };
    req.onerror = function () {
      clearTimeout(timer);
      resolve(String(req.error));
    };
  });
}

// The bonus round's last puzzle, the picture: the hall of fame follows it.
function atLastPuzzle(spoken) {
  return spoken[spoken.length - 1] === 'Enter the answer to the picture puzzle.' &&
         spoken.includes('Are you satisfied with your selections?');
}

// ---- the cases ----

const CASES = {
  // Two tabs open at once, each at the set-up form (each has read the saves
  // as they were then). Ann's game ends first in one tab, then Bob's in the
  // other: Bob's hall of fame is read when his game ends, with Ann in it, and
  // the stored hof.dat keeps both.
  two_tabs_keep_both_winners: async function () {
    await withBrowser(browser, args.site, {}, async function (first, url, log, context) {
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

  // The first hall of fame, reached by two tabs at once: with no hof.dat
  // stored yet, both wait for a third tab that holds the store, then read,
  // add their winners and write one after the other, whatever each finds
  // on a second look, and the stored hof.dat keeps both.
  first_hall_of_fame_in_two_tabs: async function () {
    await withBrowser(browser, args.site, {}, async function (first, url, log, context) {
      await first.addInitScript(speechStandIn, false);
      const second = await context.newPage();
      await second.addInitScript(speechStandIn, false);
      await toSetupForm(first, url, 7);
      await toSetupForm(second, url, 8);
      await first.keyboard.type('1 1 Ann');
      await second.keyboard.type('1 1 Bob');
      // Both games wait at their bonus board's last question (no time
      // limit), then go on together to the last puzzle (30 s to answer).
      const satisfied = function (spoken) {
        return spoken[spoken.length - 1] === 'Are you satisfied with your selections?';
      };
      await Promise.all([playByEar(first, null, satisfied), playByEar(second, null, satisfied)]);
      await Promise.all([playByEar(first, null, atLastPuzzle), playByEar(second, null, atLastPuzzle)]);
      check(await storedHof(first) === null, 'a hof.dat was stored before the first game ended');
      const holder = await storageTab(context, url);
      await holder.evaluate(holdStore);
      for (const page of [first, second]) {
        check(atLastPuzzle(await page.evaluate(function () { return window.spokenTexts; })),
              'the last puzzle\'s time ran out before both games were there');
        await page.evaluate(function () {
          const fetchSave = Module.quadrel.fetchSave;
          Module.quadrel.fetchSave = function (name, wakeUp) {
            window.asked = name;
            fetchSave(name, wakeUp);
          };
        });
        await page.keyboard.type('q');
        await page.keyboard.press('Enter');
        await waitFor(page, function () { return window.asked === 'hof.dat'; }, null,
                      'the hall of fame to ask for hof.dat');
      }
      await holder.evaluate(function () { window.releaseHold(); });
      for (const page of [first, second]) {
        await waitFor(page, function () {
          return /^Thanks for playing/.test(window.spokenTexts[window.spokenTexts.length - 1]);
        }, null, 'the hall of fame');
        await page.evaluate(function () { return Module.quadrel.saved(); });
      }
      const names = namesIn(await storedHof(holder));
      check(names.includes('Ann') && names.includes('Bob'),
            'the stored hall of fame lost a winner: ' + JSON.stringify(names));
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      check(log.warnings.length === 0, 'console warnings: ' + log.warnings.join(' | '));
    });
  },

  // Another tab deletes the saves' database while a game runs: the game's
  // tab lets it go at once, a tab opened then plays with its saves, and the
  // running game keeps its next save in the new database.
  database_gives_way_to_another_tab: async function () {
    await withBrowser(browser, args.site, {}, async function (first, url, log, context) {
      await first.addInitScript(speechStandIn, false);
      await toSetupForm(first, url, 4);
      const other = await storageTab(context, url);
      const deleted = await other.evaluate(deleteDatabase, 10000);
      check(deleted === 'deleted', 'deleting the database: ' + deleted);
      const next = await context.newPage();
      await next.goto(url + '?seed=4');
      await waitFor(next, function () { return Module.quadrel.frames > 0; }, null,
                    'the first frame of a tab opened then');
      check(await q(next, 'savesOff') === null, 'the new tab plays without saves');
      await first.keyboard.type('1 1 Ann');
      await first.keyboard.press('Enter');
      await lastSpoken(first, 'Are you finished?');
      await first.keyboard.press('y');
      let kept = false;
      for (let i = 0; i < 100 && !kept; i++) {
        await other.waitForTimeout(200);
        kept = await stored(other, 'playcfg.dat') !== null;
      }
      check(kept, 'the running game\'s form was not kept after the deletion');
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      check(log.warnings.length === 0, 'console warnings: ' + log.warnings.join(' | '));
    });
  },

  // A tab that never lets go of the database (an older page), and another
  // that waits to delete it: a game opened then does not stay at
  // "Loading...": after a few seconds it plays without saves and says so.
  blocked_database_plays_without_saves: async function () {
    await withBrowser(browser, args.site, {}, async function (page, url, log, context) {
      const first = await storageTab(context, url);
      await first.evaluate(function () {
        return new Promise(function (opened) {
          const req = indexedDB.open('quadrelle', 1);
          req.onupgradeneeded = function () { req.result.createObjectStore('files'); };
          req.onsuccess = function () {
            window.keptOpen = req.result;
            opened();
          };
        });
      });
      const other = await storageTab(context, url);
      check(await other.evaluate(deleteDatabase, 1000) === 'blocked', 'the deletion was not held up');
      await page.addInitScript(speechStandIn, false);
      await page.goto(url + '?seed=4');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null,
                    'the first frame with the database held', 20000);
      const line = 'Playing without saves: the browser\'s storage did not answer (another ' +
                   'Quadrelle tab may hold it). Reload to try again.';
      const shown = await page.evaluate(function () {
        return { status: document.getElementById('status').textContent, off: Module.quadrel.savesOff };
      });
      check(shown.status === line && shown.off === line, 'the page says ' + JSON.stringify(shown));
      await page.keyboard.press('Space');
      await lastSpoken(page, 'press enter when finished.');
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
  },

  // Records in the saves' store that are no save of this page (a file in a
  // folder, as a later version might keep, a name out of the game's
  // directory, a save that is not bytes): the page still starts, takes the
  // saves it knows, and the game plays.
  stored_records_that_are_not_saves: async function () {
    await withBrowser(browser, args.site, {}, async function (page, url, log, context) {
      await page.addInitScript(speechStandIn, false);
      await page.goto(url + '?seed=4');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      const other = await storageTab(context, url);
      await other.evaluate(function () {
        return new Promise(function (done, failed) {
          const req = indexedDB.open('quadrelle', 1);
          req.onsuccess = function () {
            const tx = req.result.transaction('files', 'readwrite');
            const store = tx.objectStore('files');
            store.put(new Uint8Array([1, 2, 3]), 'sets/class.db');
            store.put(new Uint8Array([1]), '../../etc/x');
            store.put(new Uint8Array([1]), '..');
            store.put({ not: 'bytes' }, 'hof.dat');
            store.put(new TextEncoder().encode('4\n'), 'playcfg.dat');
            tx.oncomplete = function () { done(); };
            tx.onerror = function () { failed(tx.error); };
          };
        });
      });
      await page.reload();
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null,
                    'the first frame with records that are no saves', 20000);
      const dir = await page.evaluate(function () { return Module.FS.readdir('/game').sort(); });
      check(dir.includes('playcfg.dat') && !dir.includes('hof.dat') && !dir.includes('sets'),
            'the game\'s directory: ' + JSON.stringify(dir));
      await page.keyboard.press('Space');
      await lastSpoken(page, 'press enter when finished.');
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
  },

  // The first key starts the sound (the title tune). At the set-up form the
  // game is silent: after a second the audio context rests (suspended, no
  // blocks made) and the game sleeps unless the clock's second comes round;
  // at "Are you finished?", a key read, it does not wake at all. The board
  // sweep's tones then wake the sound, and they are heard.
  audio_rests_and_wakes_for_a_tone: async function () {
    await withBrowser(browser, args.site, {}, async function (page, url, log, context) {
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
    await withBrowser(browser, args.site, {}, async function (page, url, log, context) {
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
