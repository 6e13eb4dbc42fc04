// The page's own voice (espeak-ng in a worker), in headless Chromium: what it
// adds to the site (raw, and gzip as served), and in one run, side by side,
// the page with its own voice and the page with the device's voice (a
// stand-in that has its voice at once): the first frame after the page's
// files arrived; the own voice ready after the first frame; its first sound
// after a question is given (to the first block leaving the worklet); and a
// tone's delay with the voice speaking beside the same in silence.
//
//   NODE_PATH=build/test/tests/web/node_modules node bench/voice_bench.js SITE_DIR [LOADS]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');
const { serve } = require('../src/platform/web/serve.js');

const site = path.resolve(process.argv[2] || 'build/web/site');
const LOADS = Number(process.argv[3] || 7);
const FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const QUESTION = 'Which river flows through the city of Vienna, Budapest and Belgrade?';

function row(what, figure) { console.log(what.padEnd(64) + figure); }

function spread(xs, digits) {
  if (!xs.length) return 'none';
  const s = xs.slice().sort(function (a, b) { return a - b; });
  const at = function (f) { return s[Math.min(s.length - 1, Math.floor(f * s.length))]; };
  return 'median ' + at(0.5).toFixed(digits) + ', 90 % ' + at(0.9).toFixed(digits) + ', worst ' +
         s[s.length - 1].toFixed(digits) + ' (' + s.length + ')';
}

// The voice's files as served: each raw and its gzip copy.
let raw = 0, gz = 0;
const voiceFiles = ['voice.js', 'voice_worker.js'].concat(
  fs.readdirSync(path.join(site, 'voice')).filter(function (f) { return !f.endsWith('.gz'); })
    .map(function (f) { return 'voice/' + f; }));
for (const f of voiceFiles) {
  const r = fs.statSync(path.join(site, f)).size;
  const g = fs.existsSync(path.join(site, f + '.gz')) ? fs.statSync(path.join(site, f + '.gz')).size : r;
  row(f, r + ' bytes, as served ' + g);
  raw += r;
  // The licence's text is fetched only when the About links to it.
  if (!f.endsWith('COPYING')) gz += g;
}
row('the voice, fetched after the first frame', raw + ' bytes; transferred ' + gz);

function deviceVoice() {
  localStorage.setItem('quadrelle-voice', 'device');
  Object.defineProperty(window, 'speechSynthesis', { configurable: true, value: {
    getVoices: function () { return [{ name: 'x', lang: 'en-US' }]; },
    speak: function () {}, cancel: function () {}, addEventListener: function () {},
  } });
  window.SpeechSynthesisUtterance = function (text) { this.text = text; };
}

async function browser(init) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrel-voice-bench-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.QUADREL_CHROMIUM || '/usr/bin/chromium', headless: true, args: FLAGS,
  });
  const page = context.pages()[0] || await context.newPage();
  if (init) await page.addInitScript(init);
  return { profile, context, page };
}

serve(site, 0, '127.0.0.1', async function (server, url) {
  const own = await browser(null);
  const device = await browser(deviceVoice);

  // One load: from the last of the game's files arriving to the first
  // frame, and (own voice) from the first frame to the voice being ready.
  async function load(p, waitVoice) {
    await p.goto(url + '?seed=5');
    await p.waitForFunction(function () { return Module.quadrel.frames > 0; }, null, { polling: 20 });
    if (waitVoice) {
      await p.waitForFunction(function () { return Module.quadrel.voiceReadyAt !== null; }, null,
                              { polling: 20, timeout: 30000 });
    }
    return p.evaluate(function () {
      const files = performance.getEntriesByType('resource').filter(function (e) {
        return /quadrel\.(js|wasm)$|\/data\//.test(e.name);
      });
      return { arrived: Math.max.apply(null, files.map(function (e) { return e.responseEnd; })),
               frame: Module.quadrel.firstFrameAt, ready: Module.quadrel.voiceReadyAt };
    });
  }
  const after = { own: [], device: [] }, ready = [];
  for (let i = 0; i <= LOADS; i++) {
    const a = await load(own.page, true);
    const b = await load(device.page, false);
    if (i === 0) continue;  // the first load fills the caches
    after.own.push(a.frame - a.arrived);
    after.device.push(b.frame - b.arrived);
    ready.push(a.ready - a.frame);
  }
  row('first frame after the files arrived, own voice (ms)', spread(after.own, 0));
  row('first frame after the files arrived, device voice (ms)', spread(after.device, 0));
  row('own voice ready after the first frame (ms)', spread(ready, 0));

  // At the set-up form (the sound started by the key that cut the title):
  // a question given to the voice, ten times, each heard to its end.
  const p = own.page;
  await p.keyboard.press('Space');
  await p.waitForFunction(function () { return Module.quadrel.voiceEnds > 0 && Module.quadrel.speechBusy() === 0; },
                          null, { timeout: 30000 });
  const n0 = await p.evaluate(function () { return Module.quadrel.voiceFirstSound.length; });
  for (let i = 0; i < 10; i++) {
    await p.evaluate(function (t) { Module.quadrel.speak(t); }, QUESTION);
    await p.waitForFunction(function () { return Module.quadrel.speechBusy() === 0; }, null, { timeout: 30000 });
    await p.waitForTimeout(300);
  }
  const first = await p.evaluate(function (n) { return Module.quadrel.voiceFirstSound.slice(n); }, n0);
  row('own voice: a question given to its first sound leaving (ms)', spread(first, 1));

  // Tones while the voice speaks the question, beside tones in silence.
  async function tones(speaking) {
    const t0 = await p.evaluate(function () { return Module.quadrel.toneDelays.length; });
    for (let i = 0; i < 10; i++) {
      if (speaking && i % 3 === 0) {
        await p.evaluate(function (t) { Module.quadrel.speak(t); }, QUESTION);
        await p.waitForFunction(function () { return Module.quadrel.speechBlocks > 0 && Module.quadrel.speechBusy() > 0; });
        await p.waitForTimeout(400);
      }
      await p.evaluate(function () { Module.quadrel.speaker(1, 1193); });
      await p.waitForTimeout(60);
      await p.evaluate(function () { Module.quadrel.speaker(0, 1193); });
      await p.waitForTimeout(250);
    }
    await p.waitForFunction(function () { return Module.quadrel.speechBusy() === 0; }, null, { timeout: 30000 });
    return p.evaluate(function (n) { return Module.quadrel.toneDelays.slice(n); }, t0);
  }
  const silent = await tones(false);
  const spoken = await tones(true);
  row('speaker change to its sound leaving the worklet, silence (ms)', spread(silent, 1));
  row('the same, the own voice speaking (ms)', spread(spoken, 1));

  for (const b of [own, device]) {
    await b.context.close();
    fs.rmSync(b.profile, { recursive: true, force: true });
  }
  server.close();
});
