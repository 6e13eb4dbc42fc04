// The page in a second engine: Firefox ESR (Debian's firefox-esr), driven by
// puppeteer-core over WebDriver BiDi. Firefox on Linux has no voice of its
// own, so the page's own voice is the one that speaks. A game reaches the
// first board with the headless driver's frames, and the voice is heard.
//
//   node firefox_test.js --site DIR --headless BIN --data DIR CASE...
//
// Exits 77 (skipped) when puppeteer-core, Firefox ESR, the site or its voice
// is missing, with the reason.
'use strict';
const fs = require('fs');
const path = require('path');
const {
  parseArgs, skip, tempDir, gameDir, runHeadless, picture, serveSite, check, runCases,
} = require('./browser.js');
const { differences, cursorSquare, describe } = require('./screen.js');

const args = parseArgs(process.argv);
let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch (e) {
  skip('puppeteer-core is not installed (npm ci in ' + __dirname + ' or the build\'s tests/web)');
}
const FIREFOX = process.env.QUADREL_FIREFOX || '/usr/bin/firefox-esr';
if (!fs.existsSync(FIREFOX)) skip(FIREFOX + ' is missing (apt-get install firefox-esr)');
if (!args.site || !fs.existsSync(path.join(args.site, 'quadrel.wasm'))) {
  skip('the web site is not built (' + args.site + '): src/platform/web/build.sh');
}
if (!fs.existsSync(path.join(args.site, 'voice', 'en-US.data'))) skip('the site has no voice of its own');

// Runs fn(page, url, log) in Firefox with a fresh profile and the site
// served; headless, or with display (an X display's name) on that display.
async function withFirefox(fn, display) {
  const served = await serveSite(args.site);
  const profile = tempDir('firefox');
  const browser = await puppeteer.launch({
    browser: 'firefox', executablePath: FIREFOX, headless: !display, userDataDir: profile,
    protocol: 'webDriverBiDi',
    env: display ? Object.assign({}, process.env, { DISPLAY: display }) : process.env,
    extraPrefsFirefox: {
      // Sound without a click first, as a player's key gives it.
      'media.autoplay.default': 0,
      'media.autoplay.block-webaudio': false,
      // The machine may have no sound device: Firefox's stand-in device
      // runs the audio graph all the same.
      'media.cubeb.force_mock_context': true,
    },
  });
  const log = { errors: [], warnings: [] };
  try {
    const page = (await browser.pages())[0] || await browser.newPage();
    page.on('console', function (m) {
      if (m.type() === 'error') log.errors.push(m.text());
      if (m.type() === 'warn' || m.type() === 'warning') log.warnings.push(m.text());
    });
    page.on('pageerror', function (e) { log.errors.push(String(e)); });
    await fn(page, served.url, log);
  } catch (e) {
    if (log.errors.length) e.message += '\n  console errors: ' + log.errors.join(' | ');
    throw e;
  } finally {
    await browser.close();
    served.server.close();
    if (served.server.closeAllConnections) served.server.closeAllConnections();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function waitFor(page, fn, arg, what, timeout) {
  try {
    await page.waitForFunction(fn, { timeout: timeout || 60000, polling: 100 }, arg);
  } catch (e) {
    throw new Error('waiting for ' + what + ': ' + e.message.split('\n')[0]);
  }
}

async function frame(page) {
  const b64 = await page.evaluate(function () {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

async function waitForScreen(page, pic, what, accept) {
  accept = accept || function (d) { return d.length === 0; };
  let diffs = [];
  for (let i = 0; i < 200; i++) {
    diffs = differences(await frame(page), pic);
    if (accept(diffs)) return;
    await new Promise(function (r) { setTimeout(r, 150); });
  }
  throw new Error(what + ': the canvas is not the headless driver\'s screen: ' + describe(diffs));
}

// An X server of the test's own (Xvfb), stopped by the returned function;
// null where there is no Xvfb.
async function startXvfb() {
  const { spawn } = require('child_process');
  const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                  { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise(function (ok) {
    x.on('error', function () { ok(null); });
    x.stdio[3].on('data', function (d) { ok(':' + String(d).trim()); });
  });
  return display && { display: display, stop: function () { x.kill(); } };
}

// The view's pixels against the frame's: at the centre of each frame pixel
// whose eight neighbours share its colour (the enlargement blends only
// across a pixel's edge), the view shows that colour. Both are read at one
// moment, after the view has followed the frame; the count of pixels that
// differ, and where the first few are.
async function viewAgainstFrame(page) {
  return page.evaluate(async function () {
    await new Promise(function (ok) { requestAnimationFrame(function () { requestAnimationFrame(ok); }); });
    const v = document.getElementById('view');
    const copy = document.createElement('canvas');
    copy.width = v.width;
    copy.height = v.height;
    const c = copy.getContext('2d');
    c.drawImage(v, 0, 0);
    const view = c.getImageData(0, 0, v.width, v.height).data;
    const frame = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 350).data;
    let checked = 0, off = 0;
    const where = [];
    for (let y = 1; y < 349; y++) {
      for (let x = 1; x < 639; x++) {
        const i = (y * 640 + x) * 4;
        let flat = true;
        for (let dy = -1; dy <= 1 && flat; dy++) {
          for (let dx = -1; dx <= 1; dx++) {
            const j = ((y + dy) * 640 + x + dx) * 4;
            if (frame[j] !== frame[i] || frame[j + 1] !== frame[i + 1] || frame[j + 2] !== frame[i + 2]) flat = false;
          }
        }
        if (!flat) continue;
        checked++;
        const k = (Math.floor((y + 0.5) * v.height / 350) * v.width + Math.floor((x + 0.5) * v.width / 640)) * 4;
        if (Math.abs(view[k] - frame[i]) > 8 || Math.abs(view[k + 1] - frame[i + 1]) > 8 ||
            Math.abs(view[k + 2] - frame[i + 2]) > 8) {
          off++;
          if (where.length < 5) where.push([x, y, Array.from(frame.subarray(i, i + 3)), Array.from(view.subarray(k, k + 3))]);
        }
      }
    }
    return { checked: checked, off: off, where: where, kind: Module.quadrel.viewKind, w: v.width, h: v.height };
  });
}

function said(page, text) {
  return waitFor(page, function (t) { return Module.quadrel.voiceSaid.indexOf(t) >= 0; }, text,
                 JSON.stringify(text));
}

const CASES = {
  // Seed 5: the set-up form exactly as the driver's, a one-round game for
  // "ann", the first board as the driver's but for the jumping cursor (at
  // most two squares); the page's own voice speaks the prompts, its blocks
  // reach the worklet, and the speech comes to its end.
  first_board_and_the_voice: async function () {
    const dir = gameDir(args.data);
    runHeadless(args.headless, dir, 'Space\nwait 3000\nsnap form.png\ntype 1 1 ann\n' +
                'Enter\ny\nwait 20000\nsnap board.png\nSpace\n', { seed: 5, speech: true });
    const form = picture(dir, 'form.png');
    const board = picture(dir, 'board.png');
    await withFirefox(async function (page, url, log) {
      await page.goto(url + '?seed=5');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      await waitFor(page, function () { return Module.quadrel.voiceReadyAt !== null; }, null,
                    'the page\'s own voice');
      check(await page.evaluate(function () { return Module.quadrel.voice(); }) === 'page',
            'the page\'s own voice does not speak');
      await page.keyboard.press(' ');
      await said(page, 'press enter when finished.');
      await waitForScreen(page, form, 'the set-up form');
      await page.keyboard.type('1 1 ann');
      await page.keyboard.press('Enter');
      await said(page, 'Are you finished?');
      await page.keyboard.press('y');
      await said(page, 'Press any key to continue.');
      await waitForScreen(page, board, 'the first board', function (d) {
        const squares = new Set(d.map(function (p) { return cursorSquare(p[0], p[1]); }));
        return !squares.has(0) && squares.size <= 2;
      });
      await waitFor(page, function () { return Module.quadrel.speechBlocks > 20; }, null,
                    'blocks of speech at the worklet');
      await waitFor(page, function () { return Module.quadrel.speechBusy() === 0; }, null,
                    'the end of the speech');
      const heard = await page.evaluate(function () {
        return { peak: Module.quadrel.audioPeak, ends: Module.quadrel.voiceEnds,
                 said: Module.quadrel.voiceSaid.length, line: document.getElementById('voice-line').textContent };
      });
      check(heard.peak > 0.05 && heard.ends > 0 && /espeak-ng/.test(heard.line),
            'the voice: ' + JSON.stringify(heard));
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
    fs.rmSync(dir, { recursive: true, force: true });
  },

  // The view drawn with WebGL (asked for: Firefox's WebGL here is Mesa's
  // llvmpipe, on the processor, where the page would choose the 2-D
  // canvas). Headless Firefox has no WebGL on this machine at all (no GL
  // driver it can use): there the page falls back to the 2-D canvas, which
  // shows the form; under an X server of the test's own it has WebGL, and
  // the first board, the headless driver's but for the jumping cursor,
  // reaches the view through it.
  first_board_through_webgl: async function () {
    const dir = gameDir(args.data);
    runHeadless(args.headless, dir, 'Space\nwait 3000\nsnap form.png\ntype 1 1 ann\n' +
                'Enter\ny\nwait 20000\nsnap board.png\nSpace\n', { seed: 5 });
    const form = picture(dir, 'form.png');
    const board = picture(dir, 'board.png');
    fs.rmSync(dir, { recursive: true, force: true });
    await withFirefox(async function (page, url, log) {
      await page.goto(url + '?seed=5&view=webgl&voice=device');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      await page.keyboard.press(' ');
      await waitForScreen(page, form, 'the set-up form');
      const shown = await viewAgainstFrame(page);
      const webgl = await page.evaluate(function () {
        return !!document.createElement('canvas').getContext('webgl');
      });
      check(shown.kind === (webgl ? 'webgl' : '2d') && shown.checked > 100000 && shown.off === 0,
            'headless Firefox' + (webgl ? '' : ', the 2-D view instead of WebGL') + ': ' +
            JSON.stringify(shown));
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
    const x = await startXvfb();
    if (!x) skip('Xvfb is missing (apt-get install xvfb): Firefox\'s WebGL not tried');
    try {
      await withFirefox(async function (page, url, log) {
        await page.goto(url + '?seed=5&view=webgl&voice=device');
        await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
        check(await page.evaluate(function () { return Module.quadrel.viewKind; }) === 'webgl',
              'Firefox under Xvfb does not draw the view with WebGL');
        await page.keyboard.press(' ');
        await waitForScreen(page, form, 'the set-up form');
        await page.keyboard.type('1 1 ann');
        const reads = await page.evaluate(function () { return Module.quadrel.keyReads; });
        await page.keyboard.press('Enter');
        await waitFor(page, function (n) { return Module.quadrel.keyReads > n; }, reads,
                      '"Are you finished?"');
        await page.keyboard.press('y');
        await waitForScreen(page, board, 'the first board', function (d) {
          const squares = new Set(d.map(function (p) { return cursorSquare(p[0], p[1]); }));
          return !squares.has(0) && squares.size <= 2;
        });
        // The cursor jumps: a reading taken between a frame and its view is
        // taken again.
        let shown = null;
        for (let i = 0; i < 5 && (!shown || shown.off); i++) shown = await viewAgainstFrame(page);
        check(shown.kind === 'webgl' && shown.checked > 100000 && shown.off === 0,
              'the first board through the WebGL view: ' + JSON.stringify(shown));
        check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      }, x.display);
    } finally {
      x.stop();
    }
  },
};

runCases(CASES, args.cases);
