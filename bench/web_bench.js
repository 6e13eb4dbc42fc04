// Figures for bench/README.md: the web build's sizes (raw and gzip), the
// time from navigation to the first canvas draw, and Chromium's CPU (all its
// processes, from /proc) over 10 s while the game waits at a prompt.
//
//   NODE_PATH=build/test/tests/web/node_modules node tests/web/measure.js SITE_DIR
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { chromium } = require('playwright-core');
const { serve } = require('../../src/platform/web/serve.js');

const site = path.resolve(process.argv[2] || 'build/web/site');
const HZ = 100;  // clock ticks per second in /proc/PID/stat (USER_HZ)

for (const f of ['quadrel.wasm', 'quadrel.js', 'page.js', 'index.html']) {
  const raw = fs.readFileSync(path.join(site, f));
  console.log(f.padEnd(14) + String(raw.length).padStart(8) + ' bytes, gzip -9 ' +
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
// its descendants.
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
  let ticks = 0;
  for (const pid of tree) if (procs[pid]) ticks += procs[pid].ticks;
  return ticks;
}

async function cpuOver(page, profile, what, seconds) {
  const t0 = browserTicks(profile);
  await page.waitForTimeout(seconds * 1000);
  const used = (browserTicks(profile) - t0) / HZ;
  console.log(what.padEnd(52) + (100 * used / seconds).toFixed(1).padStart(6) + ' % of one core');
}

serve(site, 0, '127.0.0.1', async function (server, url) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrel-measure-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.QUADREL_CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = context.pages()[0] || await context.newPage();
  await page.setContent('<canvas width="640" height="350"></canvas>');
  await page.waitForTimeout(2000);
  await cpuOver(page, profile, 'for comparison: a blank page (10 s)', 10);

  async function firstFrames(p, what) {
    const firsts = [];
    for (let i = 0; i < 5; i++) {
      await p.goto(url + '?seed=5');
      await p.waitForFunction(function () { return Module.quadrel.frames > 0; });
      firsts.push(await p.evaluate(function () { return Module.quadrel.firstFrameAt; }));
    }
    firsts.sort(function (a, b) { return a - b; });
    console.log(('first frame after navigation, ' + what + ' (ms)').padEnd(52) +
                firsts.map(function (t) { return t.toFixed(0); }).join(' '));
  }
  // Without a voice the game learns that there is none only after the
  // page's wait for voiceschanged; a browser with voices answers at once.
  await firstFrames(page, 'no voice');
  const voicePage = await context.newPage();
  await voicePage.addInitScript(function () {
    Object.defineProperty(window, 'speechSynthesis', { configurable: true, value: {
      getVoices: function () { return [{ name: 'x', lang: 'en-US' }]; },
      speak: function (u) { window.spokenAt.push([u.text, performance.now()]); },
      cancel: function () {}, addEventListener: function () {},
    } });
    window.spokenAt = [];
    window.SpeechSynthesisUtterance = function (text) { this.text = text; };
  });
  await firstFrames(voicePage, 'a voice');
  // The title's length, untouched: from its first text to its last (the
  // headless driver's virtual clock gives 19714 ms for seed 5; the page's
  // waits may only add the browser's lateness).
  await voicePage.goto(url + '?seed=5');
  await voicePage.waitForFunction(function () {
    return window.spokenAt.some(function (s) { return s[0] === 'press any key to continue.'; });
  }, null, { timeout: 60000 }).catch(async function (e) {
    console.log(JSON.stringify(await voicePage.evaluate(function () { return window.spokenAt; })));
    throw e;
  });
  const at = await voicePage.evaluate(function () { return window.spokenAt; });
  console.log('the title, first text to last (ms)'.padEnd(52) + (at[at.length - 1][1] - at[0][1]).toFixed(0));
  await voicePage.close();
  await page.goto(url + '?seed=5');
  await page.waitForTimeout(3000);
  await cpuOver(page, profile, 'title running, no sound yet (10 s)', 10);
  await page.keyboard.press('Space');
  await page.waitForFunction(function () { return Module.quadrel.keyReads >= 0; });
  await page.waitForTimeout(5000);
  await cpuOver(page, profile, 'set-up form waiting for keys, sound on (10 s)', 10);
  await page.keyboard.type('1 1 ann');
  const reads = await page.evaluate(function () { return Module.quadrel.keyReads; });
  await page.keyboard.press('Enter');
  await page.waitForFunction(function (n) { return Module.quadrel.keyReads > n; }, reads);
  await cpuOver(page, profile, '"Are you finished?" waiting for a key (10 s)', 10);
  await context.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
});
