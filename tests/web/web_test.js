// The web build in headless Chromium, against the headless driver: the page
// loads without a console error, the title appears, a key brings the set-up
// form, a seeded game shows the headless driver's pixels and speaks its
// texts, and saved files survive a reload.
//
//   node web_test.js --site DIR --headless BIN --data DIR CASE
//
// Exits 77 (skipped) when playwright-core, Chromium or the built site is
// missing, with the reason.
'use strict';
const fs = require('fs');
const path = require('path');
const { differences, cursorSquare, describe } = require('./screen.js');
const {
  parseArgs, chromiumOrSkip, gameDir, runHeadless, picture, withBrowser, speechStandIn, canvasRGBA,
  waitForScreen, waitFor, keyReads, nextRead, check, runCases, playByEar,
} = require('./browser.js');

const args = parseArgs(process.argv);
const browser = chromiumOrSkip(args.site);

// Presses a key when the game is waiting in a key read it was not waiting in
// before (a read that first empties the type-ahead buffer drops earlier keys).
async function pressAtNextRead(page, readsBefore, key) {
  await nextRead(page, readsBefore);
  await page.keyboard.press(key);
}

// ---- the cases ----

const CASES = {
  // Seed 5, speech on: the title, the set-up form, F5 and Tab (held back
  // from the browser), F9 twice, a one-round game for "ann", the first board
  // with its jumping cursor. The form is compared exactly; on the board the
  // cursor's frame (where it is depends on timing) may differ on at most two
  // squares and nowhere else. The spoken texts are the driver's, and the
  // speaker sounds from the first key on.
  same_game_as_headless: async function () {
    const dir = gameDir(args.data);
    const trace = runHeadless(args.headless, dir, 'Space\nwait 3000\nsnap form.png\nF5\nTab\nF9\nF9\ntype 1 1 ann\n' +
                              'Enter\ny\nwait 20000\nsnap board.png\nSpace\n', { seed: 5, speech: true });
    const form = picture(dir, 'form.png');
    const board = picture(dir, 'board.png');
    const speech = trace.filter(function (e) { return e.ev === 'speak'; })
      .map(function (e) { return e.s; });
    const end = speech.indexOf('Press any key to continue.');
    check(end > 0, 'the driver\'s game never reached the board');
    const expected = speech.slice(0, end + 1);

    await withBrowser(browser, args.site, {}, async function (page, url, log) {
      await page.addInitScript(speechStandIn);
      await page.goto(url + '?seed=5');
      check(await page.evaluate(function () {
        const c = document.getElementById('screen');
        return c.width === 640 && c.height === 350 && !!c.getContext('2d');
      }), 'canvas#screen is not a 640 x 350 2D canvas');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      // Sound starts with the first key (a user gesture); until then, none.
      check(await page.evaluate(function () { return Module.quadrel.audioBlocks; }) === 0,
            'sound before the first key');
      // The key waits for the title's first look at the keyboard, as the
      // driver types it; the title shows its first words to the end of that
      // pause.
      await page.keyboard.press('Space');
      await waitFor(page, function () { return window.spokenTexts.length > 0; }, null, 'the title');
      const title = differences(await canvasRGBA(page),
                                { width: 640, height: 350, rgb: new Uint8Array(640 * 350 * 3) });
      check(title.length > 50000, 'the title is not on the canvas: ' + describe(title));
      await waitForScreen(page, form, 'the set-up form');
      // The browser's own uses of the game's keys are held back; its Ctrl
      // shortcuts are not (the form ignores all three).
      const prevented = await page.evaluate(function () {
        return [['F5', 'F5', false], ['Tab', 'Tab', false], ['r', 'KeyR', true]].map(function (k) {
          const e = new KeyboardEvent('keydown', { key: k[0], code: k[1], ctrlKey: k[2],
                                                   cancelable: true, bubbles: true });
          document.getElementById('screen').dispatchEvent(e);
          return e.defaultPrevented;
        });
      });
      check(JSON.stringify(prevented) === '[true,true,false]',
            'F5, Tab, Ctrl+R held back: ' + JSON.stringify(prevented));
      await page.keyboard.press('F9');
      await page.keyboard.press('F9');
      await page.keyboard.type('1 1 ann');
      const reads = await keyReads(page);
      await page.keyboard.press('Enter');
      await pressAtNextRead(page, reads, 'y');
      try {
        await waitFor(page, function (t) { return window.spokenTexts.length >= t; },
                      expected.length, 'the first board\'s prompt');
      } catch (e) {
        e.message += '\n  spoken: ' + JSON.stringify(await page.evaluate(function () {
          return window.spokenTexts;
        })) + '\n  driver: ' + JSON.stringify(expected);
        throw e;
      }
      await waitForScreen(page, board, 'the first board', function (d) {
        const squares = new Set(d.map(function (p) { return cursorSquare(p[0], p[1]); }));
        return !squares.has(0) && squares.size <= 2;
      });
      const sound = await page.evaluate(function () {
        return { blocks: Module.quadrel.audioBlocks, peak: Module.quadrel.audioPeak };
      });
      check(sound.blocks > 0 && sound.peak > 0.05, 'no sound: ' + JSON.stringify(sound));
      const spoken = await page.evaluate(function () { return window.spokenTexts.slice(); });
      check(JSON.stringify(spoken) === JSON.stringify(expected),
            'spoken texts differ from the driver\'s:\n  page:   ' + JSON.stringify(spoken) +
            '\n  driver: ' + JSON.stringify(expected));
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
    fs.rmSync(dir, { recursive: true, force: true });
  },

  // No voice (headless Chromium has none) and a seed that is not a number:
  // the game goes on without speech, seeded from the clock. The confirmed
  // form is kept in IndexedDB and comes back after a reload, byte for byte
  // the driver's playcfg.dat, and on the screen as the driver shows it.
  // Ctrl+C then ends the game.
  saves_survive_reload: async function () {
    const dir = gameDir(args.data);
    runHeadless(args.headless, dir, 'Space\nwait 3000\nsnap form1.png\ntype 2 3 bob\nEnter\ny\n', { seed: 1 });
    runHeadless(args.headless, dir, 'Space\nwait 3000\nsnap form2.png\n', { seed: 1 });
    const form1 = picture(dir, 'form1.png');
    const form2 = picture(dir, 'form2.png');
    const saved = fs.readFileSync(path.join(dir, 'playcfg.dat'));

    await withBrowser(browser, args.site, {}, async function (page, url, log) {
      await page.goto(url + '?seed=banana');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      check(await page.evaluate(function () { return Module.quadrel.speechState(); }) === 0,
            'a voice was found in headless Chromium');
      check(log.warnings.some(function (w) { return /seed=banana is not a whole number/.test(w); }),
            'no warning about ?seed=banana: ' + log.warnings.join(' | '));
      await page.keyboard.press('Space');
      await waitForScreen(page, form1, 'the empty set-up form');
      await page.keyboard.type('2 3 bob');
      const reads = await keyReads(page);
      await page.keyboard.press('Enter');
      await pressAtNextRead(page, reads, 'y');
      await waitFor(page, function () { return Module.FS.analyzePath('/game/playcfg.dat').exists; },
                    null, 'playcfg.dat');
      await page.evaluate(function () { return Module.quadrel.saved(); });

      await page.reload();
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      const kept = Buffer.from(await page.evaluate(function () {
        return Array.from(Module.FS.readFile('/game/playcfg.dat'));
      }));
      check(kept.equals(saved), 'playcfg.dat after the reload is not the driver\'s');
      await page.keyboard.press('Space');
      await waitForScreen(page, form2, 'the saved set-up form after a reload');
      // Ctrl+C ends the game as in the window: the text screen's last words.
      await page.keyboard.press('Control+c');
      await waitFor(page, function () { return Module.quadrel.exitCode === 0; }, null, 'the end');
      const text = await page.evaluate(function () {
        return document.getElementById('text').textContent;
      });
      check(text === 'Quadrelle(tm) prematurely terminated.\n', 'text at the end: ' + text);
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
    fs.rmSync(dir, { recursive: true, force: true });
  },

  // A whole one-round game for "Ann", played by ear (the spoken prompts, as
  // the headless whole-game tests do): the hall of fame is written at its
  // end, and after a reload hof.dat is in the game's directory again, whole.
  hall_of_fame_survives_reload: async function () {
    await withBrowser(browser, args.site, {}, async function (page, url, log) {
      await page.addInitScript(speechStandIn);
      await page.goto(url + '?seed=7');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      await page.keyboard.press('Space');
      await waitFor(page, function () {
        return window.spokenTexts[window.spokenTexts.length - 1] === 'press enter when finished.';
      }, null, 'the set-up form');
      await page.keyboard.type('1 1 Ann');
      await playByEar(page);
      const hof = await page.evaluate(function () {
        return Module.quadrel.saved().then(function () {
          return Array.from(Module.FS.readFile('/game/hof.dat'));
        });
      });
      check(hof.length > 0 && hof.length <= 300, 'hof.dat has ' + hof.length + ' bytes');
      check(Buffer.from(hof).includes(Buffer.from('Ann\0')), 'Ann is not in hof.dat');

      await page.reload();
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      const kept = await page.evaluate(function () {
        return Array.from(Module.FS.readFile('/game/hof.dat'));
      });
      check(JSON.stringify(kept) === JSON.stringify(hof), 'hof.dat changed across the reload');
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
  },
};

runCases(CASES, args.cases);
