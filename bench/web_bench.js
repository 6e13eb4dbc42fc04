// The web page as a player meets it, in headless Chromium, beside a peer: a
// second Chromium showing a blank page, measured over the same spans. Prints
// the site's sizes (raw and gzip -9); the first frame after the page's files
// arrived, without a voice and with one; the CPU of each browser (all its
// processes, from /proc) during the title and while the game waits at the
// set-up form (a loop polling for keys) and at "Are you finished?" (a key
// read), with how often the game woke; and the delay from a speaker change
// to its first block leaving the page's audio worklet, with the sound
// running and resting. The title is measured with the view drawn by WebGL
// (?view=webgl), as the page chooses, and so without the page's own voice;
// given a Release build of the window
// (WINDOW_BUILD, with its data in WINDOW_BUILD/game), the window's title runs
// beside each, under an Xvfb of the script's own, over the same span.
//
//   NODE_PATH=build/test/tests/web/node_modules node bench/web_bench.js SITE_DIR [SECONDS] [WINDOW_BUILD]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { spawn } = require('child_process');
const { chromium } = require('playwright-core');
const { serve } = require('../src/platform/web/serve.js');

const site = path.resolve(process.argv[2] || 'build/web/site');
const SPAN_S = Number(process.argv[3] || 10);
const WINDOW_BUILD = process.argv[4] ? path.resolve(process.argv[4]) : null;
const HZ = 100;  // clock ticks per second in /proc/PID/stat (USER_HZ)
const FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync'];

for (const f of fs.readdirSync(site).sort()) {
  if (!/\.(wasm|js|html)$/.test(f)) continue;
  const raw = fs.readFileSync(path.join(site, f));
  console.log(f.padEnd(18) + String(raw.length).padStart(8) + ' bytes, gzip -9 ' +
              String(zlib.gzipSync(raw, { level: 9 }).length).padStart(7));
}

function stat(pid) {
  try {
    const s = fs.readFileSync('/proc/' + pid + '/stat', 'utf8');
    const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
    return { ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) };
  } catch (e) {
    return null;
  }
}

// CPU ticks of the process whose command line names the profile, and of all
// its descendants, in all and by Chromium's process type (browser,
// renderer, gpu-process, utility: the audio service is one).
function browserTicks(profile) {
  const procs = {};
  let root = null;
  for (const d of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(d)) continue;
    const st = stat(d);
    if (!st) continue;
    procs[d] = st;
    try {
      if (root === null && fs.readFileSync('/proc/' + d + '/cmdline', 'utf8').includes(profile) &&
          /chrom/.test(fs.readFileSync('/proc/' + d + '/comm', 'utf8'))) root = d;
    } catch (e) { /* gone */ }
  }
  const tree = new Set([root]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, st] of Object.entries(procs)) {
      if (!tree.has(pid) && tree.has(String(st.ppid))) { tree.add(pid); grown = true; }
    }
  }
  const by = { all: 0 };
  for (const pid of tree) {
    if (!procs[pid]) continue;
    let type = 'browser';
    try {
      const m = /--type=([a-z-]+)/.exec(fs.readFileSync('/proc/' + pid + '/cmdline', 'utf8'));
      if (m) type = m[1];
    } catch (e) { /* gone */ }
    by.all += procs[pid].ticks;
    by[type] = (by[type] || 0) + procs[pid].ticks;
  }
  return by;
}

// CPU ticks of every thread of the browser whose command line names the
// profile, by process type and thread name ("renderer:Compositor").
function threadTicks(profile) {
  const out = {};
  for (const d of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(d)) continue;
    let type = 'browser', tasks;
    try {
      const cmd = fs.readFileSync('/proc/' + d + '/cmdline', 'utf8');
      if (!cmd.includes(profile)) continue;
      const m = /--type=([a-z-]+)/.exec(cmd);
      if (m) type = m[1];
      tasks = fs.readdirSync('/proc/' + d + '/task');
    } catch (e) {
      continue;
    }
    for (const t of tasks) {
      try {
        const s = fs.readFileSync('/proc/' + d + '/task/' + t + '/stat', 'utf8');
        const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
        const k = type + ':' + s.slice(s.indexOf('(') + 1, s.lastIndexOf(')'));
        out[k] = (out[k] || 0) + Number(f[11]) + Number(f[12]);
      } catch (e) { /* gone */ }
    }
  }
  return out;
}

// Ticks used between two readings, as % of a core over seconds.
function used(t0, t1, seconds) {
  const out = {};
  for (const k of Object.keys(t1)) out[k] = 100 * (t1[k] - (t0[k] || 0)) / HZ / seconds;
  return out;
}

async function browser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrel-bench-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.QUADREL_CHROMIUM || '/usr/bin/chromium', headless: true,
    args: FLAGS,
  });
  const page = context.pages()[0] || await context.newPage();
  return { profile, context, page };
}

// A speechSynthesis with one voice at once, recording when each text came.
function voiceStandIn() {
  Object.defineProperty(window, 'speechSynthesis', { configurable: true, value: {
    getVoices: function () { return [{ name: 'x', lang: 'en-US' }]; },
    speak: function (u) { window.spokenAt.push([u.text, performance.now()]); },
    cancel: function () {}, addEventListener: function () {},
  } });
  window.spokenAt = [];
  window.SpeechSynthesisUtterance = function (text) { this.text = text; };
}

// The window's game under an Xvfb of its own (started once), as
// window_bench.sh runs it: SDL's dummy sound driver, the game's data folder.
let xvfb = null, display = null;
async function startWindow() {
  const game = path.join(WINDOW_BUILD, 'src/platform/sdl/quadrel');
  if (!fs.existsSync(game)) {
    throw new Error('no window game at ' + game + ' (cmake --build ' + WINDOW_BUILD +
                    ' --target quadrel game_files)');
  }
  if (!xvfb) {
    xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                 { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    display = await new Promise(function (ok, fail) {
      xvfb.on('error', function (e) { fail(new Error('Xvfb: ' + e.message + ' (apt-get install xvfb)')); });
      xvfb.stdio[3].on('data', function (d) { ok(':' + String(d).trim()); });
    });
  }
  const proc = spawn(game, [], {
    cwd: path.join(WINDOW_BUILD, 'game'), stdio: 'ignore',
    env: Object.assign({}, process.env, { DISPLAY: display, SDL_AUDIODRIVER: 'dummy' }),
  });
  return proc;
}
function stopWindow(proc) {
  if (!proc) return Promise.resolve();
  return new Promise(function (ok) {
    proc.on('exit', ok);
    proc.kill();
  });
}

function row(what, figure) { console.log(what.padEnd(60) + figure); }

function spread(xs, digits) {
  if (!xs.length) return 'none';
  const s = xs.slice().sort(function (a, b) { return a - b; });
  const at = function (f) { return s[Math.min(s.length - 1, Math.floor(f * s.length))]; };
  return 'median ' + at(0.5).toFixed(digits) + ', 90 % ' + at(0.9).toFixed(digits) + ', worst ' +
         s[s.length - 1].toFixed(digits) + ' (' + s.length + ')';
}

serve(site, 0, '127.0.0.1', async function (server, url) {
  const game = await browser();
  const peer = await browser();
  await peer.page.setContent('<canvas width="640" height="350"></canvas>');
  const page = game.page;

  // Both browsers over the same span: % of one core each, the ratio, and how
  // often the game woke from its sleeps.
  async function cpuSideBySide(what, win, byThread) {
    const g0 = browserTicks(game.profile), p0 = browserTicks(peer.profile);
    const w0 = win ? stat(win.pid) : null;
    const t0 = byThread ? threadTicks(game.profile) : null;
    const sleeps = function () {
      return page.evaluate(function () { return Module.quadrel.sleeps; });
    };
    const s0 = await sleeps();
    await page.waitForTimeout(SPAN_S * 1000);
    const gu = used(g0, browserTicks(game.profile), SPAN_S);
    const pu = used(p0, browserTicks(peer.profile), SPAN_S);
    const w1 = win ? stat(win.pid) : null;
    const tu = byThread ? used(t0, threadTicks(game.profile), SPAN_S) : null;
    const g = gu.all, p = pu.all;
    const parts = function (u) {
      return Object.keys(u).filter(function (k) { return k !== 'all' && k !== 'zygote'; })
        .map(function (k) { return k + ' ' + u[k].toFixed(1); }).join(', ');
    };
    const sound = await page.evaluate(function () {
      return Module.quadrel.audioState ? Module.quadrel.audioState() : '?';
    });
    const s1 = await sleeps();
    const woke = s0 === undefined ? 'uncounted' : ((s1 - s0) / SPAN_S).toFixed(1) + ' times a second';
    row(what + ' (' + SPAN_S + ' s)', g.toFixed(1) + ' % of a core; blank page ' + p.toFixed(1) +
        ' %; ratio ' + (p > 0 ? (g / p).toFixed(2) : '-') + '; the game woke ' + woke);
    row('', '  game: ' + parts(gu) + '; sound ' + sound);
    row('', '  blank page: ' + parts(pu));
    if (tu) {
      const busy = Object.keys(tu).filter(function (k) { return tu[k] >= 0.25; })
        .sort(function (a, b) { return tu[b] - tu[a]; });
      row('', '  game by thread: ' + busy.map(function (k) { return k + ' ' + tu[k].toFixed(1); }).join(', '));
    }
    if (w0 && w1) {
      const w = used({ all: w0.ticks }, { all: w1.ticks }, SPAN_S).all;
      row('', '  the window beside it: ' + w.toFixed(2) + ' % of a core; page / window ' +
          (w > 0 ? (g / w).toFixed(2) : '-'));
    } else if (win) {
      row('', '  the window beside it: it ended before the span did');
    }
  }

  // From the last of the page's files (the program and the data) arriving
  // to the first frame on the canvas; and from navigation.
  async function firstFrames(p, what) {
    const after = [], from = [];
    for (let i = 0; i < 7; i++) {
      await p.goto(url + '?seed=5');
      await p.waitForFunction(function () { return Module.quadrel.frames > 0; });
      const t = await p.evaluate(function () {
        const files = performance.getEntriesByType('resource').filter(function (e) {
          return /quadrel\.(js|wasm)$|\/data\//.test(e.name);
        });
        return { arrived: Math.max.apply(null, files.map(function (e) { return e.responseEnd; })),
                 frame: Module.quadrel.firstFrameAt };
      });
      if (i === 0) continue;  // the first load fills the caches
      after.push(t.frame - t.arrived);
      from.push(t.frame);
    }
    row('first frame after the files arrived, ' + what + ' (ms)', spread(after, 0));
    row('first frame after navigation, ' + what + ' (ms)', spread(from, 0));
  }
  await firstFrames(page, 'no voice');
  const voicePage = await game.context.newPage();
  await voicePage.addInitScript(voiceStandIn);
  await firstFrames(voicePage, 'a voice');
  await voicePage.close();

  // The title with its tune: a click on the page starts the sound without
  // a key (a key would cut the title short). The view drawn with WebGL
  // (asked for: where it is drawn in software the page would choose 2-D),
  // then as the page chooses, which it keeps for the prompts; the window's
  // title beside each, started with the page's first frame, and the game's
  // browser thread by thread.
  // Between them, as the page chooses but without its own voice
  // (?voice=device: headless Chromium has no voice of its own, so the page
  // says nothing), which parts the voice's engine (espeak-ng compiled to
  // JavaScript, which the browser optimises in the background as it speaks)
  // from the rest.
  for (const [how, query] of [['WebGL', '&view=webgl'], ['the page\'s choice, no voice', '&voice=device'],
                              ['the page\'s choice', '']]) {
    await page.goto(url + '?seed=5' + query);
    await page.waitForFunction(function () { return Module.quadrel.frames > 0; });
    const win = WINDOW_BUILD ? await startWindow() : null;
    await page.mouse.click(2, 2);
    await page.waitForTimeout(1000);
    const size = await page.evaluate(function () {
      const v = document.getElementById('view');
      return Module.quadrel.viewKind + ', ' + v.width + ' x ' + v.height;
    });
    await cpuSideBySide('the title running, with its tune (' + how + ': ' + size + ')', win,
                        true);
    await stopWindow(win);
  }
  // Each prompt once its words have been said and the sound rests, as the
  // window's prompts are measured after their speech.
  async function quiet() {
    await page.waitForFunction(function () {
      const q = Module.quadrel;
      return (!q.speechBusy || q.speechBusy() === 0) && q.audioState() !== 'running';
    }, null, { timeout: 30000, polling: 100 });
    await page.waitForTimeout(1000);
  }
  await page.keyboard.press('Space');
  await page.waitForTimeout(4000);
  await quiet();
  await cpuSideBySide('the set-up form waiting for keys (polling)');
  await page.keyboard.type('1 1 ann');
  const reads = await page.evaluate(function () { return Module.quadrel.keyReads; });
  await page.keyboard.press('Enter');
  await page.waitForFunction(function (n) { return Module.quadrel.keyReads > n; }, reads);
  await page.waitForTimeout(2000);
  await quiet();
  await cpuSideBySide('"Are you finished?" waiting in a key read');

  // Tones straight into the page's speaker path, as the game's port writes
  // arrive there, while the game waits at the prompt: 40 with the sound
  // running (0.3 s apart), then 6 each after the sound has gone to rest.
  async function tone(ms) {
    await page.evaluate(function () { Module.quadrel.speaker(1, 1193); });
    await page.waitForTimeout(ms);
    await page.evaluate(function () { Module.quadrel.speaker(0, 1193); });
  }
  const delays = function () {
    return page.evaluate(function () { return Module.quadrel.toneDelays.length; });
  };
  async function toneDelays() {
    await tone(100);
    await page.waitForTimeout(300);
    let n0 = await delays();
    for (let i = 0; i < 40; i++) {
      await tone(60);
      await page.waitForTimeout(300);
    }
    let got = await page.evaluate(function (n) { return Module.quadrel.toneDelays.slice(n); }, n0);
    row('speaker change to its sound leaving the worklet, running (ms)', spread(got, 1));
    n0 = await delays();
    for (let i = 0; i < 6; i++) {
      await page.waitForFunction(function () { return Module.quadrel.audioState() === 'suspended'; },
                                 null, { timeout: 10000, polling: 50 });
      await tone(100);
      await page.waitForTimeout(200);
    }
    got = await page.evaluate(function (n) { return Module.quadrel.toneDelays.slice(n); }, n0);
    row('the same, the sound resting (ms)', spread(got, 1));
  }
  if (!await page.evaluate(function () { return typeof Module.quadrel.speaker === 'function'; })) {
    row('tone delays', 'not measurable on this build (no audio worklet)');
  } else {
    await toneDelays();
  }

  for (const b of [game, peer]) {
    await b.context.close();
    fs.rmSync(b.profile, { recursive: true, force: true });
  }
  if (xvfb) xvfb.kill();
  server.close();
});
