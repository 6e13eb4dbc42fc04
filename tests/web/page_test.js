// The web page as a player meets it, in headless Chromium: a whole game by
// taps on a phone, the game again with the network gone, a new build taking
// over whole, and a plain sentence with Retry for each file that does not
// arrive. The picture at every size is view_test.js's.
//
//   node page_test.js --site DIR --headless BIN --data DIR [CASE...]
//
// Exits 77 (skipped) when playwright-core, Chromium or the built site is
// missing, with the reason. QUADREL_SHOTS=DIR keeps screenshots there.
'use strict';
const fs = require('fs');
const path = require('path');
const {
  parseArgs, chromiumOrSkip, tempDir, gameDir, runHeadless, picture, withBrowser,
  waitForScreen, waitFor, keyReads, nextRead, speechStandIn, check, runCases, playByEar, workerActive,
} = require('./browser.js');
const { cursorSquare } = require('./screen.js');
const { spawnSync } = require('child_process');

const WEB_SOURCES = path.join(__dirname, '..', '..', 'src', 'platform', 'web');

const args = parseArgs(process.argv);
const browser = chromiumOrSkip(args.site);
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true,
                hasTouch: true };

async function shot(page, name) {
  if (!process.env.QUADREL_SHOTS) return;
  fs.mkdirSync(process.env.QUADREL_SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(process.env.QUADREL_SHOTS, name + '.png') });
}

// The touch buttons by their accessible names, which begin with the key as
// the README's controls table writes it.
const BUTTONS = {
  any: /^Any key$/, y: /^Y$/, n: /^N$/, enter: /^Enter$/, backspace: /^Backspace$/,
  up: /^Up$/, down: /^Down$/, left: /^Left$/, right: /^Right$/, x: /^X$/,
  f1: /^F1 Solve the picture$/, f2: /^F2 Solve the phrase$/, f9: /^F9 Voice\b/,
  f10: /^F10 Sound\b/, keyboard: /^Keyboard$/,
};

function button(page, which) {
  return page.getByRole('button', { name: BUTTONS[which] });
}

async function tap(page, which) {
  await button(page, which).tap();
}

// Letters through the device's keyboard: the Keyboard button opens it (the
// page's text field takes the focus) and the text arrives as input, with no
// keydown, as a phone's keyboard sends it.
function typingOpen(page) {
  return page.evaluate(function () { return document.activeElement.id === 'typing'; });
}
async function typeOnDevice(page, text) {
  if (!await typingOpen(page)) await tap(page, 'keyboard');
  check(await typingOpen(page), 'the Keyboard button did not focus the text field');
  await page.keyboard.insertText(text);
}

function spokenSince(page) {
  return page.evaluate(function () { return window.spokenTexts.slice(); });
}

// The files a test build marks as its own: their build shows in them.
const MARKED = ['page.css', 'page.js', 'tone_worklet.js', 'quadrel-tone.wasm'];

// Marks a copy of the site as build letter (a comment in each marked text,
// a custom section "build" in the wasm), and finishes it as the build does.
function markBuild(site, letter) {
  fs.appendFileSync(path.join(site, 'page.css'), '/* build ' + letter + ' */\n');
  for (const f of ['page.js', 'tone_worklet.js']) {
    fs.appendFileSync(path.join(site, f), '// build ' + letter + '\n');
  }
  fs.appendFileSync(path.join(site, 'quadrel-tone.wasm'),
                    Buffer.concat([Buffer.from([0, 7, 5]), Buffer.from('build' + letter)]));
  const r = spawnSync(process.execPath, [path.join(WEB_SOURCES, 'finish_site.js'), site,
                                         path.join(WEB_SOURCES, 'sw.js')], { encoding: 'utf8' });
  check(r.status === 0, 'finish_site.js: ' + r.stderr);
}

// A player on a phone: every key a tap on its touch button (Esc, which ends
// the game after the hall of fame, is "Any key"), and a puzzle's answer typed
// on the device's keyboard, which a tap on the picture closes when it is open
// and opens again.
const TAP_FOR_KEY = {
  Enter: 'enter', y: 'y', n: 'n', x: 'x', Space: 'any', Escape: 'any', ArrowLeft: 'left',
  ArrowRight: 'right', ArrowDown: 'down',
};
const BY_TAPS = {
  press: function (page, key) { return tap(page, TAP_FOR_KEY[key]); },
  answer: async function (page, text) {
    for (let i = 0; i < 2; i++) {
      const wasOpen = await typingOpen(page);
      await page.locator('#view').tap();
      check(await typingOpen(page) !== wasOpen, 'a tap on the picture did not ' +
            (wasOpen ? 'close' : 'open') + ' the device\'s keyboard');
    }
    await typeOnDevice(page, text);
    await tap(page, 'enter');
  },
};

const CASES = {
  // A phone, held upright: the touch buttons are there without asking, and
  // a one-round game for "ann" is played by taps alone, its names and
  // answers through the device's keyboard. The frames are the headless
  // driver's for the same seed and keys up to the first board (on the board
  // the jumping cursor's frame may differ on at most two squares); the game
  // then runs to its end and hof.dat holds the winner. No console warning
  // or error in the whole game.
  touch_game_by_taps: async function () {
    const dir = gameDir(args.data);
    runHeadless(args.headless, dir, 'Esc\nwait 3000\nsnap form.png\ntype 1 1 ann\nsnap typed.png\n' +
                'Enter\ny\nwait 20000\nsnap board.png\n', { seed: 5, speech: true });
    const form = picture(dir, 'form.png');
    const typed = picture(dir, 'typed.png');
    const board = picture(dir, 'board.png');

    await withBrowser(browser, args.site, PHONE, async function (page, url, log) {
      await page.addInitScript(speechStandIn);
      await page.goto(url + '?seed=5');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      for (const which of Object.keys(BUTTONS)) {
        check(await button(page, which).count() === 1 && await button(page, which).isVisible(),
              'no one visible button named ' + BUTTONS[which]);
      }
      check(await page.locator('#hint').isVisible(), 'no hint to start the sound');
      await shot(page, 'phone-title');
      await tap(page, 'any');
      check(!await page.locator('#hint').isVisible(), 'the sound hint stays after the first tap');
      await waitForScreen(page, form, 'the set-up form');
      // A word typed whole, then a letter taken back on the device's
      // keyboard (which sends no key for it, only the field's change).
      await typeOnDevice(page, '1 1 anne');
      await page.evaluate(function () {
        const field = document.getElementById('typing');
        field.value = field.value.slice(0, -1);
        field.dispatchEvent(new InputEvent('input', { inputType: 'deleteContentBackward' }));
      });
      await waitForScreen(page, typed, 'the filled-in form');
      await shot(page, 'phone-form');
      // At the form (which ignores them otherwise) F10 and F9 switch the
      // game's sound and voice, say so, and their buttons show it.
      for (const [which, spoken] of [['f10', 'Sound effects'], ['f9', 'voice']]) {
        const before = await button(page, which).getAttribute('aria-pressed');
        const n = (await spokenSince(page)).length;
        await tap(page, which);
        await waitFor(page, function (a) {
          return document.getElementById(a[0]).getAttribute('aria-pressed') !== a[1];
        }, [which === 'f9' ? 'voice' : 'sound', before], which + ' to show its new state');
        check((await spokenSince(page)).slice(n).includes(spoken), which + ' said nothing');
        await tap(page, which);
        await waitFor(page, function (a) {
          return document.getElementById(a[0]).getAttribute('aria-pressed') === a[1];
        }, [which === 'f9' ? 'voice' : 'sound', before], which + ' to show its state again');
      }
      const reads = await keyReads(page);
      await tap(page, 'enter');
      await nextRead(page, reads);
      await tap(page, 'y');
      await waitForScreen(page, board, 'the first board', function (d) {
        const squares = new Set(d.map(function (p) { return cursorSquare(p[0], p[1]); }));
        return !squares.has(0) && squares.size <= 2;
      });
      await shot(page, 'phone-board');
      await playByEar(page, BY_TAPS);
      const hof = await page.evaluate(function () {
        return Module.quadrel.saved().then(function () {
          return Array.from(Module.FS.readFile('/game/hof.dat'));
        });
      });
      check(Buffer.from(hof).includes(Buffer.from('ann\0')), 'ann is not in hof.dat');
      const sound = await page.evaluate(function () { return Module.quadrel.audioPeak; });
      check(sound > 0.05, 'no sound in the whole game');
      check(log.errors.length === 0 && log.warnings.length === 0,
            'console: ' + log.errors.concat(log.warnings).join(' | '));
    });
    fs.rmSync(dir, { recursive: true, force: true });
  },

  // The page can be installed, and after a first visit the whole site is
  // kept: with the server gone and the browser offline, a reload plays the
  // game to the set-up form.
  offline_after_first_visit: async function () {
    const dir = gameDir(args.data);
    runHeadless(args.headless, dir, 'Esc\nwait 3000\nsnap form.png\n', { seed: 3 });
    const form = picture(dir, 'form.png');
    await withBrowser(browser, args.site, {}, async function (page, url, log, context, server) {
      await page.goto(url + '?seed=3');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      await workerActive(page, 'the service worker to keep the site');
      // The browser would install it as an app: its manifest, icons and
      // service worker are as it wants them.
      const cdp = await context.newCDPSession(page);
      const manifest = await cdp.send('Page.getAppManifest');
      check(manifest.errors.length === 0, 'manifest errors: ' + JSON.stringify(manifest.errors));
      const installable = await cdp.send('Page.getInstallabilityErrors');
      check(installable.installabilityErrors.length === 0,
            'not installable: ' + JSON.stringify(installable.installabilityErrors));
      server.close();
      server.closeAllConnections();
      await context.setOffline(true);
      await page.reload();
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null,
                    'the first frame offline');
      await page.keyboard.press('Escape');
      await waitForScreen(page, form, 'the set-up form offline');
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
    fs.rmSync(dir, { recursive: true, force: true });
  },

  // A new build replaces the kept one whole: the visit that finds it still
  // plays the old build, every file of it; the next visit plays the new one.
  // A server caught halfway through an update (a file that is not the one
  // its service worker names) changes nothing.
  new_build_replaces_the_kept_one: async function () {
    const site = tempDir('site');
    fs.cpSync(args.site, site, { recursive: true });
    const finish = function () {
      const r = spawnSync(process.execPath, [path.join(WEB_SOURCES, 'finish_site.js'), site,
                                             path.join(WEB_SOURCES, 'sw.js')], { encoding: 'utf8' });
      check(r.status === 0, 'finish_site.js: ' + r.stderr);
    };
    const mark = function (build) {
      fs.appendFileSync(path.join(site, 'page.css'), '/* build ' + build + ' */\n');
      fs.appendFileSync(path.join(site, 'page.js'), '// build ' + build + '\n');
    };
    mark('A');
    finish();
    // The build each of the page's files came from, as the page got them.
    const builds = function (page) {
      return page.evaluate(function () {
        return Promise.all(['page.css', 'page.js'].map(function (f) {
          return fetch(f).then(function (r) { return r.text(); }).then(function (t) {
            const m = t.match(/build ([A-Z])/g);
            return m ? m[m.length - 1].slice(-1) : '?';
          });
        })).then(function (b) { return b.join(''); });
      });
    };
    await withBrowser(browser, site, {}, async function (page, url) {
      // The first visit's page is loaded from the server, and keeps no
      // worker; every later one is loaded from the kept build.
      const visit = async function (what, want, first) {
        await page.goto(url);
        await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, what);
        if (first) {
          await workerActive(page, 'the service worker (' + what + ')');
        } else {
          await waitFor(page, function () { return navigator.serviceWorker.controller !== null; },
                        null, 'the service worker (' + what + ')');
        }
        const got = await builds(page);
        check(got === want, what + ': the page has build ' + got + ', not ' + want);
      };
      // Asks for the service worker's update; true when the new worker
      // installed (and waits for the pages of the old one to close).
      const updated = function () {
        return page.evaluate(async function () {
          const r = await navigator.serviceWorker.getRegistration();
          await r.update().catch(function () {});
          while (r.installing) await new Promise(function (ok) { setTimeout(ok, 50); });
          return r.waiting !== null;
        });
      };
      const leave = async function () {
        await page.goto('about:blank');
        await page.waitForTimeout(1000);
      };
      await visit('the first visit', 'AA', true);
      mark('B');
      finish();
      await visit('the visit that finds build B', 'AA');
      check(await updated(), 'build B was not installed');
      await leave();
      await visit('the next visit', 'BB');
      // Halfway through an update to C: sw.js names build C's files, but
      // page.js is still B's.
      const pageJs = fs.readFileSync(path.join(site, 'page.js'));
      mark('C');
      finish();
      fs.writeFileSync(path.join(site, 'page.js'), pageJs);
      fs.rmSync(path.join(site, 'page.js.gz'), { force: true });
      await visit('the visit that finds half of build C', 'BB');
      check(!await updated(), 'half of build C was installed');
      await leave();
      await visit('the visit after', 'BB');
    });
    fs.rmSync(site, { recursive: true, force: true });
  },

  // The site updated while a first visit's page plays: the worker of the
  // new build, which that page registers, keeps the new build for the next
  // visit but never takes the page over, and the page plays on with the
  // files of its own build only, the sound's (which starts with the first
  // key) too.
  first_visit_keeps_its_build: async function () {
    const site = tempDir('site'), update = tempDir('update');
    fs.cpSync(args.site, site, { recursive: true });
    fs.cpSync(args.site, update, { recursive: true });
    markBuild(site, 'A');
    markBuild(update, 'B');
    const own = {};
    for (const f of MARKED) own[f] = fs.readFileSync(path.join(site, f));
    const cacheB = 'quadrelle-' +
        fs.readFileSync(path.join(update, 'sw.js'), 'utf8').match(/"version":"([0-9a-f]+)"/)[1];
    await withBrowser(browser, site, {}, async function (page, url, log) {
      const got = [];
      page.on('response', function (r) {
        const f = r.url().slice(url.length);
        if (MARKED.includes(f)) got.push(r.body().then(function (b) { return [f, b]; }));
      });
      await page.goto(url + '?seed=2');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      fs.cpSync(update, site, { recursive: true });
      await workerActive(page, 'the worker of build B');
      const kept = await page.evaluate(function () { return caches.keys(); });
      check(kept.length === 1 && kept[0] === cacheB, 'the kept builds: ' + JSON.stringify(kept));
      check(await page.evaluate(function () { return navigator.serviceWorker.controller === null; }),
            'the worker of build B took over the page of build A');
      await page.keyboard.press('Space');
      await waitFor(page, function () { return Module.quadrel.audioBlocks > 0; }, null, 'the sound');
      const files = await Promise.all(got);
      for (const [f, body] of files) {
        check(body.equals(own[f]), f + ' came from another build than the page');
      }
      for (const f of MARKED) {
        check(files.some(function (g) { return g[0] === f; }), f + ' was not fetched by the page');
      }
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
    fs.rmSync(site, { recursive: true, force: true });
    fs.rmSync(update, { recursive: true, force: true });
  },

  // A file that does not arrive: the page says which in a sentence, with
  // Retry, and no game and no "Loading..." shows; Retry once the file is
  // there again plays.
  missing_files_say_so: async function () {
    const files = [
      ['quadrel.wasm', 'Quadrelle could not be loaded: the game\'s program, quadrel.wasm did not ' +
        'arrive (404 Not Found). Check the connection, then press Retry.'],
      ['quadrel.js', 'Quadrelle could not be loaded: the game\'s program, quadrel.js did not ' +
        'arrive. Check the connection, then press Retry.'],
      ['data/picture.db', 'Quadrelle could not be loaded: the data file data/picture.db did not ' +
        'arrive (404 Not Found). Check the connection, then press Retry.'],
    ];
    for (const [file, sentence] of files) {
      await withBrowser(browser, args.site, {}, async function (page, url, log, context) {
        const missing = url + file;
        await context.route(missing, function (route) {
          route.fulfill({ status: 404, contentType: 'text/plain', body: 'not found\n' });
        });
        await page.goto(url);
        await page.locator('#failure').waitFor({ state: 'visible', timeout: 30000 });
        const shown = await page.evaluate(function () {
          return {
            text: document.getElementById('failure-text').textContent,
            status: document.getElementById('status').textContent,
            view: !document.getElementById('view').hidden,
          };
        });
        check(shown.text === sentence, file + ': the page says ' + JSON.stringify(shown.text));
        check(shown.status === '' && !shown.view, file + ': still shown: ' + JSON.stringify(shown));
        await context.unroute(missing);
        await Promise.all([page.waitForNavigation(),
                           page.getByRole('button', { name: 'Retry' }).click()]);
        await waitFor(page, function () { return Module.quadrel.frames > 0; }, null,
                      'the first frame after Retry (' + file + ')');
        check(await page.locator('#failure').isHidden(), file + ': the sentence stays after Retry');
      });
    }
  },
};

runCases(CASES, args.cases);
