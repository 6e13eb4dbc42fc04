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
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { serve } = require('../../src/platform/web/serve.js');
const { decodeIndexedPng, differences, cursorSquare, describe } = require('./screen.js');
const { playByEar } = require('./browser.js');

const SKIP = 77;
const DATA_FILES = ['ques.db', 'quesph.db', 'picture.ndx', 'picture.db', 'fillin.db', 'EGAVGA.BGI'];
const CHROMIUM_FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-dev-shm-usage'];

const args = {};
const cases = [];
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a.startsWith('--')) args[a.slice(2)] = process.argv[++i];
  else cases.push(a);
}
for (const k of ['site', 'headless', 'data']) if (args[k]) args[k] = path.resolve(args[k]);

function skip(why) {
  console.log('SKIPPED: ' + why);
  process.exit(SKIP);
}

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
  skip('playwright-core is not installed (npm ci in ' + __dirname + ' or the build\'s tests/web)');
}
const chromiumPath = process.env.QUADREL_CHROMIUM || '/usr/bin/chromium';
if (!fs.existsSync(chromiumPath)) skip(chromiumPath + ' is missing (apt-get install chromium)');
if (!args.site || !fs.existsSync(path.join(args.site, 'quadrel.wasm'))) {
  skip('the web site is not built (' + args.site + '): src/platform/web/build.sh');
}

// ---- the headless driver: the same game on a virtual clock ----

function tempDir(tag) {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'quadrel-web-' + tag + '-'));
}

function gameDir() {
  const dir = tempDir('game');
  for (const f of DATA_FILES) fs.copyFileSync(path.join(args.data, f), path.join(dir, f));
  return dir;
}

// Runs the headless driver in dir with a key script; returns its trace.
function runHeadless(dir, script, options) {
  fs.writeFileSync(path.join(dir, 'keys.txt'), script);
  const argv = ['--keys', 'keys.txt', '--trace', 'trace.jsonl'];
  if (options.seed !== undefined) argv.push('--seed', String(options.seed));
  if (options.speech) argv.push('--speech');
  const r = spawnSync(args.headless, argv, { cwd: dir, encoding: 'utf8' });
  if (r.status !== 0) {
    throw new Error('quadrel-headless failed: ' + (r.error || r.status) + ' ' + r.stderr);
  }
  return fs.readFileSync(path.join(dir, 'trace.jsonl'), 'utf8').trim().split('\n')
    .map(function (l) { return JSON.parse(l); });
}

function picture(dir, name) {
  return decodeIndexedPng(fs.readFileSync(path.join(dir, name)));
}

// ---- the browser ----

// A recording stand-in for the browser's speechSynthesis, with one voice.
function speechStandIn() {
  const spoken = [];
  window.spokenTexts = spoken;
  const voice = { name: 'Recorder', lang: 'en-US', default: true, localService: true,
                  voiceURI: 'recorder' };
  Object.defineProperty(window, 'speechSynthesis', {
    configurable: true,
    value: {
      getVoices: function () { return [voice]; },
      speak: function (u) { spoken.push(u.text); },
      cancel: function () {},
      addEventListener: function () {},
    },
  });
  window.SpeechSynthesisUtterance = function (text) { this.text = text; };
}

async function withBrowser(fn) {
  const site = await new Promise(function (resolve) {
    serve(args.site, 0, '127.0.0.1', function (server, url) { resolve({ server, url }); });
  });
  const profile = tempDir('profile');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath, headless: true, args: CHROMIUM_FLAGS,
  });
  const log = { errors: [], warnings: [] };
  try {
    const page = context.pages()[0] || await context.newPage();
    page.on('console', function (m) {
      if (m.type() === 'error') log.errors.push(m.text());
      if (m.type() === 'warning') log.warnings.push(m.text());
    });
    page.on('pageerror', function (e) { log.errors.push(String(e)); });
    await fn(page, site.url, log);
  } catch (e) {
    if (log.errors.length) e.message += '\n  console errors: ' + log.errors.join(' | ');
    throw e;
  } finally {
    await context.close();
    site.server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function canvasRGBA(page) {
  const b64 = await page.evaluate(function () {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    }
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

// Waits until the canvas matches the picture (accept(diffs) says whether the
// differences are allowed); throws with the last differences.
async function waitForScreen(page, pic, what, accept) {
  accept = accept || function (d) { return d.length === 0; };
  let diffs = [];
  for (let i = 0; i < 150; i++) {
    diffs = differences(await canvasRGBA(page), pic);
    if (accept(diffs)) return diffs;
    await page.waitForTimeout(100);
  }
  throw new Error(what + ': the canvas is not the headless driver\'s screen: ' + describe(diffs));
}

async function waitFor(page, fn, arg, what) {
  try {
    await page.waitForFunction(fn, arg, { timeout: 30000, polling: 50 });
  } catch (e) {
    throw new Error('waiting for ' + what + ': ' + e.message.split('\n')[0]);
  }
}

// Presses a key when the game is waiting in a key read it was not waiting in
// before (a read that first empties the type-ahead buffer drops earlier keys).
async function pressAtNextRead(page, readsBefore, key) {
  await waitFor(page, function (n) { return Module.quadrel.keyReads > n; }, readsBefore,
                'the game to read a key');
  await page.keyboard.press(key);
}

function keyReads(page) { return page.evaluate(function () { return Module.quadrel.keyReads; }); }

function check(ok, message) {
  if (!ok) throw new Error(message);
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
    const dir = gameDir();
    const trace = runHeadless(dir, 'Space\nwait 3000\nsnap form.png\nF5\nTab\nF9\nF9\ntype 1 1 ann\n' +
                              'Enter\ny\nwait 20000\nsnap board.png\nSpace\n', { seed: 5, speech: true });
    const form = picture(dir, 'form.png');
    const board = picture(dir, 'board.png');
    const speech = trace.filter(function (e) { return e.ev === 'speak'; })
      .map(function (e) { return e.s; });
    const end = speech.indexOf('Press any key to continue.');
    check(end > 0, 'the driver\'s game never reached the board');
    const expected = speech.slice(0, end + 1);

    await withBrowser(async function (page, url, log) {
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
    const dir = gameDir();
    runHeadless(dir, 'Space\nwait 3000\nsnap form1.png\ntype 2 3 bob\nEnter\ny\n', { seed: 1 });
    runHeadless(dir, 'Space\nwait 3000\nsnap form2.png\n', { seed: 1 });
    const form1 = picture(dir, 'form1.png');
    const form2 = picture(dir, 'form2.png');
    const saved = fs.readFileSync(path.join(dir, 'playcfg.dat'));

    await withBrowser(async function (page, url, log) {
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
    await withBrowser(async function (page, url, log) {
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

(async function () {
  if (!cases.length) cases.push.apply(cases, Object.keys(CASES));
  let failed = 0;
  for (const name of cases) {
    if (!CASES[name]) {
      console.error('unknown case ' + name + ' (cases: ' + Object.keys(CASES).join(', ') + ')');
      process.exit(2);
    }
    try {
      await CASES[name]();
      console.log('PASS ' + name);
    } catch (e) {
      failed++;
      console.log('FAIL ' + name + ': ' + e.message);
    }
  }
  process.exit(failed ? 1 : 0);
})();
