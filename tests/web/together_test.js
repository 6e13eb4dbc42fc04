// Playing together in headless Chromium: the host's page, a guest's and a
// watcher's, each a browser context of its own, with the relay of the
// site's own server on 127.0.0.1. A whole two-player game is played with
// the frames of every device equal at every turn's end and equal to the
// headless driver's frames for the game's saved stream; a guest dropped
// mid-question comes back and ends with the same frames; a key out of turn
// changes nothing; a phone joins by typing the code; a page on a plain-HTTP
// local-network address plays its sound and voice without an audio worklet.
//
//   NODE_PATH=build/test/tests/web/node_modules node together_test.js \
//     --site build/web/site --headless BIN --data data CASE...
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const {
  CHROMIUM_FLAGS, parseArgs, skip, chromiumOrSkip, tempDir, gameDir, serveSite, canvasRGBA,
  waitFor, speechStandIn, check, runCases, playByEar,
} = require('./browser.js');

const args = parseArgs(process.argv);
const browser = chromiumOrSkip(args.site);
try {
  require('ws');
} catch (e) {
  skip('the npm package ws is missing: the site is served without its relay');
}
const SHOTS = process.env.QUADREL_SHOTS || null;  // a folder for the screenshots to look at

// The site and its relay served, Chromium launched; fn(chromium, url, server).
async function withRelay(extraFlags, fn) {
  const served = await serveSite(args.site);
  if (!served.server.relay) throw new Error('the site was served without its relay');
  const chromium = await browser.chromium.launch({
    executablePath: browser.executablePath, headless: true,
    args: CHROMIUM_FLAGS.concat(extraFlags || []),
  });
  try {
    await fn(chromium, served.url, served.server);
  } finally {
    await chromium.close();
    served.server.close();
    if (served.server.closeAllConnections) served.server.closeAllConnections();
  }
}

// A device: a browser context of its own, its console's errors kept, with
// the recording speech stand-in unless ownVoice (the page's own voice).
async function device(chromium, options, ownVoice) {
  const context = await chromium.newContext(options || {});
  const page = await context.newPage();
  page.errors = [];
  page.on('console', function (m) { if (m.type() === 'error') page.errors.push(m.text()); });
  page.on('pageerror', function (e) { page.errors.push(String(e)); });
  if (!ownVoice) await page.addInitScript(speechStandIn, false);
  return page;
}

function shot(page, name) {
  if (SHOTS) return page.screenshot({ path: path.join(SHOTS, name + '.png') });
  return null;
}

function state(page) {
  return page.evaluate(function () {
    const t = Module.quadrel.togetherState;
    return { role: t.role, room: t.room, code: t.code, seat: t.seat, live: t.live,
             fed: t.fed, kept: t.keptBytes, dropped: t.droppedKeys, passed: t.passedKeys,
             problem: Module.quadrel.togetherProblem || null, exit: Module.quadrel.exitCode };
  });
}

const CASES = {
  // http://lan.test:PORT/ (the name mapped to 127.0.0.1) is no secure
  // context: no audio worklet, no service worker. The speaker's tones and the
  // page's own voice still reach the speakers, through the same processor
  // on the page's thread.
  lan_page_sound_and_voice: async function () {
    await withRelay(['--host-resolver-rules=MAP lan.test 127.0.0.1'], async function (chromium, url) {
      const page = await device(chromium, {}, true);
      await page.goto(url.replace('127.0.0.1', 'lan.test') + '?seed=5');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      const secure = await page.evaluate(function () {
        return { secure: window.isSecureContext, worklet: typeof AudioWorkletNode };
      });
      check(secure.secure === false, 'http://lan.test is a secure context: the case tests nothing');
      // The title's tune starts with the first key.
      await page.keyboard.press('Space');
      await waitFor(page, function () {
        return Module.quadrel.audioPath === 'page' && Module.quadrel.audioPeak > 0.05;
      }, null, 'the title tune\'s tones from the page\'s thread');
      await waitFor(page, function () { return Module.quadrel.voiceReadyAt !== null; }, null,
                    'the page\'s own voice');
      check(await page.evaluate(function () { return Module.quadrel.voice(); }) === 'page',
            'the page\'s own voice does not speak here');
      await waitFor(page, function () { return Module.quadrel.speechBlocks > 20; }, null,
                    'blocks of speech mixed into the sound', 60000);
      check(page.errors.length === 0, 'console errors: ' + page.errors.join(' | '));
    });
  },
};

runCases(CASES, args.cases);
