// The page keeps the game's pace while it sleeps as little as it can: the
// title's texts come at the headless driver's times (its pauses keep their
// length, a key test's millisecond included), and a key wakes the sleeping
// game at once, at a polling prompt and in a key read.
//
//   node pace_test.js --site DIR --headless BIN --data DIR [CASE...]
//
// Exits 77 (skipped) when playwright-core, Chromium or the built site is
// missing, with the reason.
'use strict';
const fs = require('fs');
const {
  parseArgs, chromiumOrSkip, gameDir, runHeadless, withBrowser, speechStandIn, waitFor, keyReads,
  nextRead, check, runCases,
} = require('./browser.js');

const args = parseArgs(process.argv);
const browser = chromiumOrSkip(args.site);

// After the recording voice (speechStandIn): the page time of each text.
function speechTimes() {
  window.spokenAt = [];
  const speak = window.speechSynthesis.speak;
  window.speechSynthesis.speak = function (u) {
    window.spokenAt.push(performance.now());
    return speak.call(this, u);
  };
}

// The page time of each keydown and of each frame the game presents.
function keyAndFrameTimes() {
  window.keyAt = [];
  window.frameAt = [];
  addEventListener('keydown', function (e) { window.keyAt.push(e.timeStamp); }, true);
  const watch = setInterval(function () {
    if (!window.Module || !Module.quadrel || !Module.quadrel.present) return;
    clearInterval(watch);
    const present = Module.quadrel.present;
    Module.quadrel.present = function () {
      window.frameAt.push(performance.now());
      return present.apply(this, arguments);
    };
  }, 1);
}

function median(xs) {
  const s = xs.slice().sort(function (a, b) { return a - b; });
  return s[Math.floor(s.length / 2)];
}

// From each key pressed after the first keysBefore keys to the first frame
// presented after it, in ms.
async function keyToFrame(page, keysBefore) {
  return page.evaluate(function (n) {
    return window.keyAt.slice(n).map(function (k) {
      const f = window.frameAt.find(function (t) { return t >= k; });
      return f === undefined ? Infinity : f - k;
    });
  }, keysBefore);
}

const CASES = {
  // Seed 5, speech on, no key: the title's texts from "quadrelle." (the
  // first one is said before the gesture that lets the page speak) to
  // "press any key to continue." come at the driver's times, none early by
  // more than 40 ms, over five pauses of 80 key tests and 30 ms delays, the
  // colour run and the squares' animations (16.6 s in all).
  title_keeps_the_drivers_pace: async function () {
    const dir = gameDir(args.data);
    const trace = runHeadless(args.headless, dir, 'wait 21000\nEscape\n', { seed: 5, speech: true });
    fs.rmSync(dir, { recursive: true, force: true });
    const texts = trace.filter(function (e) { return e.ev === 'speak'; });
    const first = texts.findIndex(function (e) { return e.s === 'quadrelle.'; });
    const last = texts.findIndex(function (e) { return e.s === 'press any key to continue.'; });
    check(first > 0 && last > first, 'the driver\'s title: ' + JSON.stringify(texts));
    const expected = texts.slice(first, last + 1).map(function (e) { return e.t - texts[first].t; });

    await withBrowser(browser, args.site, {}, async function (page, url, log) {
      await page.addInitScript(speechStandIn);
      await page.addInitScript(speechTimes);
      await page.goto(url + '?seed=5');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      // A click lets the page speak and sound, without cutting the title short.
      await page.mouse.click(2, 2);
      await waitFor(page, function (n) { return window.spokenTexts.length >= n; }, first + expected.length,
                    'the title\'s last text', 40000);
      const got = await page.evaluate(function () {
        return { texts: window.spokenTexts.slice(), at: window.spokenAt.slice() };
      });
      check(got.texts[first] === 'quadrelle.' && got.texts[last] === 'press any key to continue.',
            'the page\'s title texts: ' + JSON.stringify(got.texts));
      const times = got.at.slice(first, last + 1).map(function (t) { return t - got.at[first]; });
      const off = times.map(function (t, i) { return Math.round(t - expected[i]); });
      // Early by 40 ms at most: lost milliseconds add up pause by pause. A
      // stall of the page longer than 0.1 s (a loaded machine) is not paid
      // back, so lateness is allowed more.
      check(off.every(function (d) { return d >= -40 && d <= 300; }),
            'the title\'s texts off the driver\'s times by ' + JSON.stringify(off) + ' ms (driver ' +
            JSON.stringify(expected) + ')');
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
  },

  // Keys fill in the set-up form (the game polls for keys, asleep until its
  // clock's next second) and answer "Are you finished?" (a key read, asleep
  // until a key): each key's frame is presented within 50 ms of its keydown
  // (one key may take longer on a loaded machine), the median within 25 ms.
  // (During the title a key waits for the game's next key test, at most
  // 31 ms, as on the PC.)
  keys_wake_the_game_at_once: async function () {
    await withBrowser(browser, args.site, {}, async function (page, url, log) {
      await page.addInitScript(keyAndFrameTimes);
      await page.goto(url + '?seed=5');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      await page.waitForTimeout(1500);
      await page.keyboard.press('Space');
      await waitFor(page, function () {
        const q = Module.quadrel;
        if (q.lastFrames !== q.frames) q.stillSince = performance.now();
        q.lastFrames = q.frames;
        return performance.now() - q.stillSince > 1500;
      }, null, 'the frames to stop at the set-up form');
      let n = await page.evaluate(function () { return window.keyAt.length; });
      for (const k of ['1', ' ', '1', ' ', 'a', 'n', 'n', 'Backspace', 'n']) {
        await page.keyboard.press(k);
        // Apart by more than a second and less: the game's sleep ends at
        // the clock's next second when no key comes.
        await page.waitForTimeout(k === ' ' ? 1100 : 370);
      }
      // Each character typed is shown (a space moves to the next field).
      const delays = (await keyToFrame(page, n)).filter(function (_, i) { return i !== 1 && i !== 3; });
      const reads = await keyReads(page);
      await page.keyboard.press('Enter');
      await nextRead(page, reads);
      await page.waitForTimeout(1500);
      n = await page.evaluate(function () { return window.keyAt.length; });
      await page.keyboard.press('n');
      await page.waitForTimeout(300);
      delays.push.apply(delays, await keyToFrame(page, n));
      const shown = delays.map(function (d) { return Math.round(d); });
      // One key may wait for a loaded machine (another process on the core).
      const slow = delays.filter(function (d) { return d > 50; }).length;
      check(delays.length === 8 && slow <= 1 && median(delays) <= 25,
            'key to its frame (ms): ' + JSON.stringify(shown));
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
  },
};

runCases(CASES, args.cases);
