// The page's own voice (espeak-ng in a worker) in headless Chromium, which
// has no voice of its own: it speaks a question (its samples reach the
// sound's worklet and the speech comes to its end), F9 silences it in the
// middle of a sentence, without its files the page falls back to the
// device's voice and says so, the device's voice is a remembered choice,
// and offline after the first visit the page's own voice still speaks.
//
//   node voice_test.js --site DIR CASE...
//
// Exits 77 (skipped) when playwright-core, Chromium or the site's voice is
// missing, with the reason.
'use strict';
const fs = require('fs');
const path = require('path');
const {
  parseArgs, skip, chromiumOrSkip, withBrowser, waitFor, check, runCases, workerActive,
} = require('./browser.js');

const args = parseArgs(process.argv);
const browser = chromiumOrSkip(args.site);
if (!fs.existsSync(path.join(args.site, 'voice', 'en-US.data'))) {
  skip('the site has no voice of its own (npm could not fetch it when it was built)');
}
const SWITCH_OFF = ['voice', ' function now ', ' D activated.'];

function q(page, what) {
  return page.evaluate(function (w) {
    const v = Module.quadrel[w];
    return typeof v === 'function' ? v() : v;
  }, what);
}

// Waits until the page's own voice has been given text.
function said(page, text, what) {
  return waitFor(page, function (t) { return Module.quadrel.voiceSaid.indexOf(t) >= 0; }, text,
                 what || JSON.stringify(text));
}

// From a fresh page to the first question the voice is given: the set-up
// form for one round of nine questions with one player, then the cursor
// stopped until it lands on a question (not on a FREEZE or the like).
async function toQuestion(page, url) {
  await page.goto(url + '?seed=5');
  await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
  await page.keyboard.press('Space');
  await said(page, 'press enter when finished.');
  await page.keyboard.type('1 9 ann');
  await page.keyboard.press('Enter');
  await said(page, 'Are you finished?');
  const before = await q(page, 'voiceSaid');
  await page.keyboard.press('y');
  for (let tries = 0; tries < 12; tries++) {
    await page.waitForTimeout(1500);
    const texts = (await q(page, 'voiceSaid')).slice(before.length);
    const question = texts.find(function (t) { return /\?\s*$/.test(t) && !/^(Do you|Are you)/.test(t); });
    if (question) return question;
    const last = texts[texts.length - 1] || '';
    await page.keyboard.press(last.startsWith('Do you want') ? 'n' : 'Space');
  }
  throw new Error('no question was spoken: ' + JSON.stringify((await q(page, 'voiceSaid')).slice(-8)));
}

const CASES = {
  // The voice loads after the first frame and says so; a question's samples
  // arrive at the worklet, and the speech comes to its end; then, as in the
  // window, the sound rests.
  speaks_a_question: async function () {
    await withBrowser(browser, args.site, {}, async function (page, url, log) {
      const question = await toQuestion(page, url);
      check(await q(page, 'voice') === 'page', 'the page\'s own voice does not speak');
      const timing = await page.evaluate(function () {
        return { first: Module.quadrel.firstFrameAt, ready: Module.quadrel.voiceReadyAt };
      });
      check(timing.ready !== null && timing.ready > timing.first,
            'the voice was not ready after the first frame: ' + JSON.stringify(timing));
      const line = await page.textContent('#voice-line');
      check(/espeak-ng/.test(line) && !/loading/.test(line), 'the voice line says ' + JSON.stringify(line));
      // The About names what the page holds and under which licences.
      const about = await page.textContent('#about');
      for (const words of ['MIT', 'GPL-3.0-or-later', 'github.com/espeak-ng/espeak-ng', 'Fluent Emoji',
                           'public domain']) {
        check(about.includes(words), 'the About does not name ' + words);
      }
      const licence = await page.evaluate(function () {
        return fetch(document.querySelector('#about a[href="voice/COPYING"]').href).then(function (r) { return r.text(); });
      });
      check(/GNU GENERAL PUBLIC LICENSE\s+Version 3/.test(licence), 'voice/COPYING is not the GPL\'s text');
      await waitFor(page, function () { return Module.quadrel.speechBlocks > 20; }, null,
                    'blocks of speech at the worklet for ' + JSON.stringify(question));
      check(await q(page, 'audioPeak') > 0.05, 'the speech is silent');
      await waitFor(page, function () {
        return Module.quadrel.speechBusy() === 0 && Module.quadrel.voiceEnds > 0;
      }, null, 'the end of the speech', 60000);
      await waitFor(page, function () { return Module.quadrel.audioState() === 'suspended'; }, null,
                    'the sound to rest once the voice has ended');
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      check(log.warnings.length === 0, 'console warnings: ' + log.warnings.join(' | '));
    });
  },

  // F9 in the middle of a question: the question stops at once, and only the
  // switch's own words are said; then the voice says nothing more.
  f9_silences_mid_sentence: async function () {
    await withBrowser(browser, args.site, {}, async function (page, url, log) {
      const question = await toQuestion(page, url);
      await waitFor(page, function () { return Module.quadrel.speechBlocks > 10; }, null,
                    'the question to be heard');
      const before = await page.evaluate(function () {
        return { blocks: Module.quadrel.speechBlocks, busy: Module.quadrel.speechBusy() };
      });
      check(before.busy > 0, 'the question was over before F9');
      const pressed = Date.now();
      await page.keyboard.press('F9');
      await waitFor(page, function (off) {
        const s = Module.quadrel.voiceSaid;
        return s.slice(-3).join('|') === off.join('|');
      }, SWITCH_OFF, 'the switch\'s words');
      await waitFor(page, function () { return Module.quadrel.speechBusy() === 0; }, null,
                    'the voice to fall silent', 20000);
      const after = await page.evaluate(function () {
        return { blocks: Module.quadrel.speechBlocks, said: Module.quadrel.voiceSaid.slice() };
      });
      // The switch's words last about two seconds; the rest of the question
      // would have taken longer, and nothing is said after them.
      const heard = Date.now() - pressed;
      check(heard < 4000, 'the voice went on for ' + heard + ' ms after F9 (' + JSON.stringify(question) + ')');
      check(after.said[after.said.length - 4] !== undefined &&
            after.said.indexOf(question) < after.said.length - 3,
            'the texts said: ' + JSON.stringify(after.said.slice(-5)));
      const button = await page.textContent('#voice .state');
      check(button === 'off', 'the Voice button says ' + JSON.stringify(button));
      await page.waitForTimeout(1500);
      check(await q(page, 'speechBlocks') <= after.blocks + 64,
            'the voice spoke again after it was switched off');
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
  },

  // Without the voice's files the page says so and speaks with the
  // device's voice (a recording stand-in here: headless Chromium has none).
  missing_voice_falls_back: async function () {
    await withBrowser(browser, args.site, {}, async function (page, url, log) {
      await page.addInitScript(function () {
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
      });
      await page.route(/\/voice\/en-US\.data$/, function (route) { route.fulfill({ status: 404, body: 'gone' }); });
      await page.goto(url + '?seed=5');
      await waitFor(page, function () { return Module.quadrel.voice() === 'device'; }, null,
                    'the fall-back to the device\'s voice');
      const line = await page.textContent('#voice-line');
      check(/device/.test(line) && /could not load/.test(line) && /404/.test(line),
            'the voice line says ' + JSON.stringify(line));
      await page.keyboard.press('Space');
      await waitFor(page, function () {
        return window.spokenTexts[window.spokenTexts.length - 1] === 'press enter when finished.';
      }, null, 'the device\'s voice to speak');
      check(log.warnings.length === 1 && /could not load/.test(log.warnings[0]),
            'console warnings: ' + log.warnings.join(' | '));
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
  },

  // The device's voice is a choice the page remembers: chosen with the
  // button, it speaks after a reload, and the page's own is not even loaded;
  // chosen back, the page's own speaks again.
  device_voice_is_remembered: async function () {
    await withBrowser(browser, args.site, {}, async function (page, url, log) {
      await page.addInitScript(function () {
        window.spokenTexts = [];
        Object.defineProperty(window, 'speechSynthesis', {
          configurable: true,
          value: {
            getVoices: function () { return [{ name: 'Recorder', lang: 'en-US' }]; },
            speak: function (u) { window.spokenTexts.push(u.text); },
            cancel: function () {},
            addEventListener: function () {},
          },
        });
        window.SpeechSynthesisUtterance = function (text) { this.text = text; };
      });
      await page.goto(url + '?seed=5');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      check(await q(page, 'voice') === 'page', 'the page\'s own voice is not the first choice');
      await page.click('#voice-choice');
      await page.reload();
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame again');
      const line = await page.textContent('#voice-line');
      check(await q(page, 'voice') === 'device' && /this device's own$/.test(line),
            'the choice was not remembered: ' + JSON.stringify(line));
      await page.keyboard.press('Space');
      await waitFor(page, function () {
        return window.spokenTexts.indexOf('press enter when finished.') >= 0;
      }, null, 'the device\'s voice to speak');
      check(!(await page.evaluate(function () {
        return performance.getEntriesByType('resource').some(function (e) { return /\/voice\//.test(e.name); });
      })), 'the page\'s own voice was fetched though the device\'s was chosen');
      await page.click('#voice-choice');
      await page.reload();
      await waitFor(page, function () { return Module.quadrel.voiceReadyAt !== null; }, null,
                    'the page\'s own voice, chosen back');
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      check(log.warnings.length === 0, 'console warnings: ' + log.warnings.join(' | '));
    });
  },

  // The service worker keeps the voice: offline, after the first visit,
  // the page's own voice loads and speaks.
  offline_after_first_visit: async function () {
    await withBrowser(browser, args.site, {}, async function (page, url, log, context, server) {
      await page.goto(url + '?seed=5');
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      await workerActive(page, 'the service worker to keep the site');
      server.close();
      server.closeAllConnections();
      await context.setOffline(true);
      await page.reload();
      await waitFor(page, function () { return Module.quadrel.voiceReadyAt !== null; }, null,
                    'the voice offline');
      await page.keyboard.press('Space');
      await said(page, 'press enter when finished.');
      await waitFor(page, function () { return Module.quadrel.speechBlocks > 10; }, null,
                    'the voice heard offline');
      check(await q(page, 'voice') === 'page', 'offline the page\'s own voice does not speak');
      check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
    });
  },
};

runCases(CASES, args.cases);
