// What the page tests share: the headless driver's runs, the site served on
// a free port, Chromium with a fresh profile and its console kept, the
// canvas's pixels and waits for the game.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { serve } = require('../../src/platform/web/serve.js');
const { decodeIndexedPng, differences, describe } = require('./screen.js');

const SKIP = 77;
const CHROMIUM_FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-dev-shm-usage'];

// --site DIR --headless BIN --data DIR [CASE...]
function parseArgs(argv) {
  const args = { cases: [] };
  for (let i = 2; i < argv.length; i++) {
    if (argv[i].startsWith('--')) args[argv[i].slice(2)] = path.resolve(argv[++i]);
    else args.cases.push(argv[i]);
  }
  return args;
}

function skip(why) {
  console.log('SKIPPED: ' + why);
  process.exit(SKIP);
}

// playwright-core's chromium, or the test is skipped saying why.
function chromiumOrSkip(site) {
  let chromium;
  try {
    ({ chromium } = require('playwright-core'));
  } catch (e) {
    skip('playwright-core is not installed (npm ci in ' + __dirname + ' or the build\'s tests/web)');
  }
  const executablePath = process.env.QUADREL_CHROMIUM || '/usr/bin/chromium';
  if (!fs.existsSync(executablePath)) skip(executablePath + ' is missing (apt-get install chromium)');
  if (!site || !fs.existsSync(path.join(site, 'quadrel.wasm'))) {
    skip('the web site is not built (' + site + '): src/platform/web/build.sh');
  }
  return { chromium, executablePath };
}

function tempDir(tag) {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'quadrel-page-' + tag + '-'));
}

// The names of the files the game reads, from the one list of them in the
// data folder (data/game_files.txt: one a line, # opens a comment).
function dataFiles(data) {
  return fs.readFileSync(path.join(data, 'game_files.txt'), 'utf8').split('\n')
    .map(function (l) { return l.trim(); })
    .filter(function (l) { return l !== '' && !l.startsWith('#'); });
}

// A directory with the game's data, for the headless driver.
function gameDir(data) {
  const dir = tempDir('game');
  for (const f of dataFiles(data)) fs.copyFileSync(path.join(data, f), path.join(dir, f));
  return dir;
}

// Runs the headless driver in dir with a key script; returns its trace.
function runHeadless(bin, dir, script, options) {
  fs.writeFileSync(path.join(dir, 'keys.txt'), script);
  const argv = ['--keys', 'keys.txt', '--trace', 'trace.jsonl'];
  if (options.seed !== undefined) argv.push('--seed', String(options.seed));
  if (options.speech) argv.push('--speech');
  const r = spawnSync(bin, argv, { cwd: dir, encoding: 'utf8' });
  if (r.status !== 0) throw new Error('quadrel-headless failed: ' + (r.error || r.status) + ' ' + r.stderr);
  return fs.readFileSync(path.join(dir, 'trace.jsonl'), 'utf8').trim().split('\n')
    .map(function (l) { return JSON.parse(l); });
}

function picture(dir, name) {
  return decodeIndexedPng(fs.readFileSync(path.join(dir, name)));
}

function serveSite(site) {
  return new Promise(function (resolve) {
    const server = serve(site, 0, '127.0.0.1', function (s, url) { resolve({ server, url }); });
  });
}

// Runs fn(page, url, log, context, server) in a fresh Chromium profile with
// the site served; log gathers the console's errors and warnings of every
// page of the context (the tabs a case opens too). options: the context's
// (viewport, deviceScaleFactor, hasTouch, isMobile).
async function withBrowser(browser, site, options, fn) {
  const served = await serveSite(site);
  const profile = tempDir('profile');
  const context = await browser.chromium.launchPersistentContext(profile, Object.assign({
    executablePath: browser.executablePath, headless: true, args: CHROMIUM_FLAGS,
  }, options));
  const log = { errors: [], warnings: [] };
  function watch(page) {
    page.on('console', function (m) {
      if (m.type() === 'error') log.errors.push(m.text());
      if (m.type() === 'warning') log.warnings.push(m.text());
    });
    page.on('pageerror', function (e) { log.errors.push(String(e)); });
  }
  // The page the profile opens with is there already; later ones announce
  // themselves.
  const first = context.pages()[0];
  if (first) watch(first);
  context.on('page', watch);
  try {
    const page = first || await context.newPage();
    await fn(page, served.url, log, context, served.server);
  } catch (e) {
    if (log.errors.length) e.message += '\n  console errors: ' + log.errors.join(' | ');
    throw e;
  } finally {
    await context.close();
    served.server.close();
    if (served.server.closeAllConnections) served.server.closeAllConnections();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function canvasRGBA(page, id) {
  const b64 = await page.evaluate(function (id) {
    const c = document.getElementById(id);
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return btoa(s);
  }, id || 'screen');
  return Buffer.from(b64, 'base64');
}

// Waits until the game's frame matches the picture (accept(diffs) says
// whether the differences are allowed); throws with the last differences.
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

async function waitFor(page, fn, arg, what, timeout) {
  try {
    await page.waitForFunction(fn, arg, { timeout: timeout || 30000, polling: 50 });
  } catch (e) {
    throw new Error('waiting for ' + what + ': ' + e.message.split('\n')[0]);
  }
}

function keyReads(page) { return page.evaluate(function () { return Module.quadrel.keyReads; }); }

// Waits until the game waits in a key read it was not waiting in before (a
// read that first empties the type-ahead buffer drops earlier keys).
async function nextRead(page, readsBefore) {
  await waitFor(page, function (n) { return Module.quadrel.keyReads > n; }, readsBefore,
                'the game to read a key');
}

// A recording stand-in for the browser's speechSynthesis (an init script: it
// runs in the page; page.addInitScript(speechStandIn, late)). Its one voice
// is there from the start, or (late) only once the page calls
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

function check(ok, message) {
  if (!ok) throw new Error(message);
}

// Runs the named cases (all when none is named); exits 1 when one failed.
async function runCases(CASES, names) {
  if (!names.length) names = Object.keys(CASES);
  let failed = 0;
  for (const name of names) {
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
}

// A player at the keyboard: presses a key by the name the keyboard gives it,
// and types a puzzle's answer.
const BY_KEYBOARD = {
  press: async function (page, key) {
    await page.keyboard.press(key);
    await page.waitForTimeout(40);
  },
  answer: async function (page, text) {
    for (const k of text.split('').concat(['Enter'])) await BY_KEYBOARD.press(page, k);
  },
};

// Waits until the site's service worker is active (registered by the page
// a few seconds after its first frame, the whole build kept).
async function workerActive(page, what) {
  const active = page.evaluate(function () {
    return navigator.serviceWorker.ready.then(function (r) {
      return new Promise(function (resolve) {
        const w = r.active;
        if (w.state === 'activated') resolve();
        else w.addEventListener('statechange', function () { if (w.state === 'activated') resolve(); });
      });
    });
  });
  let timer;
  const late = new Promise(function (resolve, reject) {
    timer = setTimeout(function () { reject(new Error('waiting for ' + what + ': no worker in 60 s')); },
                       60000);
  });
  try {
    await Promise.race([active, late]);
  } finally {
    clearTimeout(timer);
  }
}

// Answers the game's spoken prompts until it has shown the hall of fame and
// asked whether to play again, then leaves with Esc (any key but Enter).
// Every question is answered "right", every offer declined, every puzzle
// answered wrongly, and the bonus board's squares 41 to 65 selected. player:
// how the keys reach the page (BY_KEYBOARD unless given). stop(spoken), when
// given, is asked before each answer with every text spoken so far: true
// returns there, leaving the prompt unanswered.
async function playByEar(page, player, stop) {
  player = player || BY_KEYBOARD;
  const answered = new Set();
  let lastCount = -1, still = 0;
  for (let step = 0; step < 2500; step++) {
    await page.waitForTimeout(100);
    const st = await page.evaluate(function (all) {
      const s = window.spokenTexts;
      return { n: s.length, last: s[s.length - 1], exit: Module.quadrel.exitCode,
               all: all ? s.slice() : null };
    }, !!stop);
    if (st.exit !== null) return;
    if (st.n !== lastCount) {
      lastCount = st.n;
      still = 0;
      continue;
    }
    // Answer once the game has been quiet for a moment; again if nothing
    // happens for a long while (the game may have emptied its type-ahead).
    if (++still < 3 || (answered.has(st.n) && still % 40 !== 0)) continue;
    if (stop && stop(st.all)) return;
    answered.add(st.n);
    const last = st.last || '';
    let keys = null;
    if (last === 'press enter when finished.' || last === 'Are you finished?' ||
        last.startsWith('say right') || last === 'Are you satisfied with your selections?') {
      keys = last === 'press enter when finished.' ? ['Enter'] : ['y'];
    } else if (last.startsWith('say wrong') || last.startsWith('Do you want to')) {
      keys = ['n'];
    } else if (last === 'Press any key to continue.' || last === 'Press any key to begin.') {
      keys = ['Space'];
    } else if (last === 'Press X to select, D select square.') {
      keys = ['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft'];
      for (let sq = 41; sq <= 65; sq++) {
        if (sq !== 41) keys.push(sq % 10 === 1 ? 'ArrowDown' : 'ArrowRight');
        if (sq % 10 === 1 && sq !== 41) for (let i = 0; i < 9; i++) keys.push('ArrowLeft');
        keys.push('x');
      }
    } else if (last.startsWith('Enter the answer to the')) {
      await player.answer(page, 'q');
    } else if (last.startsWith('Thanks for playing.')) {
      keys = ['Escape'];
    }
    if (!keys) continue;
    for (const k of keys) await player.press(page, k);
  }
  throw new Error('the game did not end: last spoken ' + JSON.stringify(await page.evaluate(
    function () { return window.spokenTexts.slice(-5); })));
}

// A stored file, straight from the page's IndexedDB (null when there is
// none), opened as the page opens it, so that looking never makes the
// database without its store.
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
module.exports = {
  CHROMIUM_FLAGS, parseArgs, skip, chromiumOrSkip, tempDir, gameDir, runHeadless, picture, serveSite, withBrowser,
  canvasRGBA, waitForScreen, waitFor, keyReads, nextRead, speechStandIn, check, runCases,
  BY_KEYBOARD, playByEar, workerActive, stored,
};
