// Playing together in headless Chromium: the host's page, a guest's and a
// watcher's, each a browser context of its own, with the relay of the
// site's own server on 127.0.0.1. A whole two-player game with a watcher:
// every device's state at every turn's end is the host's, their frames are
// the host's wherever the screen is still, and at the game's last prompt
// they are the headless driver's for the saved stream. A guest dropped
// mid-question comes back (on the same page, then on a reloaded one) and
// ends the game with the host's frames; a key out of turn changes nothing;
// a guest without the host's set in French plays it with the host's frames
// and a French voice; a phone joins by typing the code; a saved game plays
// again; a guest of another build is told so; a page on a plain-HTTP
// local-network address plays its sound and voice without an audio
// worklet. QUADREL_SHOTS=DIR keeps screenshots.
//
//   NODE_PATH=build/test/tests/web/node_modules node together_test.js \
//     --site build/web/site --headless BIN --data data CASE...
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { spawnSync } = require('child_process');
const {
  parseArgs, skip, chromiumOrSkip, gameDir, tempDir, picture, canvasRGBA, waitFor, check, runCases,
  playByEar,
} = require('./browser.js');

const args = parseArgs(process.argv);
const browser = chromiumOrSkip(args.site);
try {
  require('ws');
} catch (e) {
  skip('the npm package ws is missing: the site is served without its relay');
}
const {
  withRelay, device, shot, state, openRoom, joinRoom, caughtUp, bySeats, setUp, said, sameFrames,
  sameTurns, driverPlays, driverFrame, waitForEnd, stored, atTheEnd, owner, spokenCount, toQuestionOf,
  noErrors,
} = require('./together_support.js')(args, browser);

// The example class quiz as a set file in French, made with quadrelle-db
// (beside the headless driver in the build): { dir, bytes, questions }.
function frenchSet() {
  const qdb = process.env.QUADRELLE_DB ||
    path.join(path.dirname(args.headless), '..', '..', '..', 'tools', 'quadrelle-db', 'quadrelle-db');
  if (!fs.existsSync(qdb)) skip('quadrelle-db is not built (' + qdb + ')');
  const example = path.join(args.data, 'examples', 'class-quiz');
  const dir = tempDir('set');
  const file = path.join(dir, 'quiz.quadrelle');
  const r = spawnSync(qdb, ['import', '-o', file, '--title', 'Quiz de la classe', '--author', 'Mme Okafor',
                            '--base', args.data, '--language', 'fr', path.join(example, 'questions.csv'),
                            path.join(example, 'phrases.csv')], { encoding: 'utf8' });
  check(r.status === 0, 'quadrelle-db import: ' + r.stdout + r.stderr);
  // The questions of the plain lines (no quotes, no spoken form).
  const questions = fs.readFileSync(path.join(example, 'questions.csv'), 'utf8').split('\n').slice(1)
    .filter(function (l) { return l && !l.includes('"'); })
    .map(function (l) { return l.split(',')[1]; });
  return { dir, bytes: fs.readFileSync(file), questions };
}

// A browser voice in French beside the stand-in's American one, and the
// language of every utterance kept in window.spokenLangs (an init script,
// after the speech stand-in's).
function frenchVoiceToo() {
  window.spokenLangs = [];
  const s = window.speechSynthesis;
  const voices = s.getVoices, speak = s.speak;
  s.getVoices = function () {
    return voices().concat([{ name: 'Enregistreur', lang: 'fr-FR', default: false, localService: true,
                              voiceURI: 'enregistreur' }]);
  };
  s.speak = function (u) {
    window.spokenLangs.push(u.lang);
    speak(u);
  };
}
const CASES = {
  // Ann hosts, Bob plays on his own device, a third only watches: a whole
  // game to the hall of fame, every key from the device whose turn it is.
  // Every device's frame at every turn's end is the host's and the headless
  // driver's for the saved stream; the hall of fame is stored on the host's
  // device alone.
  whole_game_with_a_watcher: async function () {
    await withRelay([], async function (chromium, url) {
      const h = await openRoom(chromium, url);
      const host = h.page;
      const guest = await joinRoom(chromium, url, h.room, false);
      const watcher = await joinRoom(chromium, url, h.room, true);
      host.name = 'the host';
      guest.name = 'the guest';
      watcher.name = 'the watcher';
      check((await state(guest)).seat === 1, 'the guest has no seat of its own');
      check((await state(watcher)).seat === null, 'the watcher took a seat');
      await setUp(host, guest);
      const player = bySeats(host, guest, [guest, watcher]);
      await playByEar(host, player, atTheEnd);
      await sameFrames(host, [guest, watcher], 'at the game\'s end');
      await driverFrame(host, [host, guest, watcher]);
      await playByEar(host, player);
      check(player.prompts >= 3, 'the frames were compared at ' + player.prompts + ' prompts only');
      check(await sameTurns(host, [guest, watcher]) >= 2, 'the game had fewer than two turns');
      const whole = await driverPlays(host);
      check(whole.status === 0, 'the headless driver did not play the whole game: ' + whole.status + ' ' + whole.stderr);
      await shot(host, 'together-host-end');
      check(await stored(host, 'hof.dat') !== null, 'the host stored no hall of fame');
      for (const p of [guest, watcher]) {
        check(await stored(p, 'hof.dat') === null, p.name + ' stored a hall of fame of its own');
      }
      check((await state(host)).dropped === 0, 'the host dropped a key of the guest\'s turn');
      noErrors([host, guest, watcher]);
    });
  },

  // The guest's connection is lost while its question waits, then its
  // page is reloaded (a phone that dropped the tab): each time it comes
  // back to its own seat, catches up from the stream's start, answers, and
  // ends the game with the host's frames.
  guest_dropped_mid_question_comes_back: async function () {
    await withRelay([], async function (chromium, url) {
      const h = await openRoom(chromium, url);
      const host = h.page;
      const guest = await joinRoom(chromium, url, h.room, false);
      host.name = 'the host';
      guest.name = 'the guest';
      await setUp(host, guest, false, 3);
      const player = bySeats(host, guest, [guest]);
      await toQuestionOf(host, player, 1);
      await guest.evaluate(function () {
        window.samePage = true;
        Module.quadrel.togetherState.socket.close();
      });
      await waitFor(guest, function () {
        const t = Module.quadrel.togetherState;
        return t.socket && t.socket.readyState === 1 && t.live;
      }, null, 'the guest to be back', 20000);
      // Its game goes on from where it was: the stream again from its start,
      // less what it had, and nothing went apart.
      await host.waitForTimeout(3000);
      const again = await guest.evaluate(function () {
        return { same: window.samePage === true, problem: Module.quadrel.togetherProblem || null,
                 differed: Module.quadrel.togetherState.differed, seat: Module.quadrel.togetherState.seat };
      });
      check(again.same && again.problem === null && again.differed === null && again.seat === 1,
            'the guest did not come back where it was: ' + JSON.stringify(again));
      await guest.reload();
      await caughtUp(guest);
      const back = await state(guest);
      check(back.seat === 1, 'the guest came back to seat ' + back.seat);
      await shot(guest, 'together-guest-back');
      await playByEar(host, player, atTheEnd);
      await sameFrames(host, [guest], 'at the game\'s end');
      await driverFrame(host, [host, guest]);
      await playByEar(host, player);
      await sameTurns(host, [guest]);
      check((await state(guest)).problem === null, 'the guest went apart from the host');
      noErrors([host, guest]);
    });
  },

  // The guest presses Y where the host's Y would go on: at the set-up
  // form's "Are you finished?" (the form is the host's alone) and at the
  // host's question. The host's game takes no key from it, says nothing
  // new and its frame stays as it was (the form has no clock); the host's
  // own Y goes on.
  key_out_of_turn_changes_nothing: async function () {
    await withRelay([], async function (chromium, url) {
      const h = await openRoom(chromium, url);
      const host = h.page;
      const guest = await joinRoom(chromium, url, h.room, false);
      host.name = 'the host';
      guest.name = 'the guest';
      // (A question's clock runs: no time is lost there.)
      async function outOfTurn(where, sameFrame) {
        await host.waitForTimeout(sameFrame ? 1000 : 100);
        const before = { spoken: await spokenCount(host), frame: await canvasRGBA(host), st: await state(host) };
        await guest.keyboard.press('y');
        try {
          await waitFor(host, function (n) { return Module.quadrel.togetherState.droppedKeys > n; },
                        before.st.dropped, 'the guest\'s key at the host ' + where);
        } catch (e) {
          throw new Error(e.message + ' (the host passed ' + ((await state(host)).passed - before.st.passed) +
                          ' keys; it takes seat ' + await owner(host) + '\'s now)');
        }
        await host.waitForTimeout(1500);
        check(await spokenCount(host) === before.spoken, 'the host\'s game went on ' + where);
        check((await state(host)).passed === before.st.passed, 'the host passed a key out of turn ' + where);
        if (sameFrame) {
          check((await canvasRGBA(host)).equals(before.frame), 'the host\'s frame changed ' + where);
        }
        await host.keyboard.press('y');
        await waitFor(host, function (n) { return window.spokenTexts.length > n; }, before.spoken,
                      'the host\'s own answer ' + where);
      }
      await setUp(host, guest, true);
      await outOfTurn('at the set-up form', true);
      await toQuestionOf(host, bySeats(host, guest), 0);
      await outOfTurn('at the host\'s question', false);
      noErrors([host, guest]);
    });
  },

  // The host plays a set in French, opened by its link; a guest that has
  // never had the set joins. The guest's game plays the set through the
  // stream: it asks the set's question, its frame there is the host's, and
  // it speaks with the French voice, as the host's does.
  set_in_another_language_reaches_a_guest: async function () {
    const set = frenchSet();
    const sets = http.createServer(function (req, res) {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Access-Control-Allow-Origin': '*' });
      res.end(set.bytes);
    });
    await new Promise(function (resolve) { sets.listen(0, '127.0.0.1', resolve); });
    try {
      await withRelay([], async function (chromium, url) {
        const host = await device(chromium);
        host.name = 'the host';
        await host.addInitScript(frenchVoiceToo);
        const setUrl = 'http://127.0.0.1:' + sets.address().port + '/quiz.quadrelle';
        await host.goto(url + '?host&seed=5&set=' + encodeURIComponent(setUrl));
        await host.getByRole('button', { name: 'Keep and play' }).click({ timeout: 30000 });
        await waitFor(host, function () { return !!Module.quadrel.togetherState.code; }, null, 'the room\'s code');
        const room = (await state(host)).room;
        const guest = await device(chromium);
        guest.name = 'the guest';
        await guest.addInitScript(frenchVoiceToo);
        await guest.goto(url + '?room=' + room);
        await caughtUp(guest);
        check(await guest.evaluate(function () { return Module.quadrel.set; }) === null,
              'the guest\'s page has a set of its own: the case tests nothing');
        await setUp(host, guest);
        function asked(spoken) {
          return spoken.filter(function (t) {
            return set.questions.some(function (q) { return t.includes(q); });
          });
        }
        // Up to the host's first question, asked from the set: the question,
        // then "is it " and one of its answers, waiting for the player.
        await playByEar(host, bySeats(host, guest), function (spoken) {
          return asked(spoken).length > 0 && spoken[spoken.length - 2] === 'is it ';
        });
        const hostSaid = await host.evaluate(function () { return window.spokenTexts; });
        check(hostSaid[hostSaid.length - 2] === 'is it ' && asked(hostSaid).length > 0,
              'the host\'s game asked none of the set\'s questions: ' + JSON.stringify(hostSaid.slice(-4)));
        await sameFrames(host, [guest], 'at the set\'s question ' + JSON.stringify(asked(hostSaid)[0]));
        await shot(guest, 'together-guest-set');
        const guestSaid = await guest.evaluate(function () { return window.spokenTexts; });
        check(JSON.stringify(asked(guestSaid)) === JSON.stringify(asked(hostSaid)),
              'the guest asked ' + JSON.stringify(asked(guestSaid)) + ', the host ' + JSON.stringify(asked(hostSaid)));
        for (const p of [host, guest]) {
          const langs = await p.evaluate(function () { return window.spokenLangs; });
          check(langs.length > 0 && langs.every(function (l) { return l === 'fr-FR'; }),
                p.name + ' did not speak with the French voice: ' + JSON.stringify(Array.from(new Set(langs))));
        }
        noErrors([host, guest]);
      });
    } finally {
      sets.close();
      fs.rmSync(set.dir, { recursive: true, force: true });
    }
  },

  // A phone (touch, 390 x 844) opens the site, types the host's code in the
  // Play together panel and takes the second seat; its Any key starts the
  // host's game from the title, which takes anyone's key.
  phone_joins_by_typing_the_code: async function () {
    await withRelay([], async function (chromium, url) {
      const h = await openRoom(chromium, url, { viewport: { width: 1280, height: 800 } });
      const host = h.page;
      host.name = 'the host';
      const phone = await device(chromium, { viewport: { width: 390, height: 844 }, hasTouch: true,
                                             isMobile: true, deviceScaleFactor: 3 });
      phone.name = 'the phone';
      await phone.goto(url);
      await waitFor(phone, function () { return Module.quadrel.frames > 0; }, null, 'the phone\'s page');
      await phone.tap('#together-button');
      await phone.tap('#together-code-input');
      await phone.keyboard.type(h.code.slice(0, 3).toLowerCase() + '-' + h.code.slice(3).toLowerCase());
      const box = await phone.locator('#together').boundingBox();
      check(box.x >= 0 && box.x + box.width <= 390 && box.y >= 0 && box.y + box.height <= 844,
            'the panel does not fit the phone: ' + JSON.stringify(box));
      await shot(phone, 'together-phone-code');
      await Promise.all([phone.waitForURL(/[?&]room=/), phone.tap('#together-seat')]);
      await phone.waitForLoadState();
      await caughtUp(phone);
      check((await state(phone)).seat === 1, 'the phone took no seat');
      await said(host, 'quadrelle games presents.');
      await phone.tap('#pad button.any');
      await said(host, 'press enter when finished.');
      await host.waitForTimeout(1500);
      await shot(host, 'together-host-room');
      await shot(phone, 'together-phone-form');
      noErrors([host, phone]);
    });
  },

  // A saved game (recorded by the headless driver: the title, the set-up
  // form half filled in) watched again in the page, chosen as a file in the
  // panel and by ?watch=ADDRESS: the page plays it to its end and shows the
  // driver's last frame.
  saved_game_watched_again: async function () {
    const dir = gameDir(args.data);
    fs.writeFileSync(path.join(dir, 'keys.txt'), 'Space\nwait 3000\ntype 2 3 ann\nwait 2000\n');
    const rec = spawnSync(args.headless, ['--keys', 'keys.txt', '--seed', '5', '--record', 'game.qdstream',
                                          '--screen', 'end.png'], { cwd: dir, encoding: 'utf8' });
    check(rec.status === 0, 'quadrel-headless --record failed: ' + rec.stderr);
    const end = picture(dir, 'end.png');
    const file = path.join(dir, 'game.qdstream');
    await withRelay([], async function (chromium, url) {
      const page = await device(chromium);
      page.name = 'the page';
      await page.goto(url);
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the page');
      await page.click('#together-button');
      await Promise.all([page.waitForURL(/[?&]watch=file/), page.setInputFiles('#together-file', file)]);
      await page.waitForLoadState();
      async function plays(how) {
        try {
          await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, how);
          const diffs = await waitForEnd(page, end);
          check(diffs === 0, how + ': the last frame is not the driver\'s');
        } catch (e) {
          throw new Error(how + ': ' + e.message);
        }
      }
      await plays('the file chosen');
      await page.route('**/saved/game.qdstream', function (route) {
        route.fulfill({ status: 200, contentType: 'application/octet-stream', body: fs.readFileSync(file) });
      });
      await page.goto(url + '?watch=saved/game.qdstream');
      await plays('?watch=');
      check((await state(page)).role === 'file', 'the page did not play the saved game');
      noErrors([page]);
    });
    fs.rmSync(dir, { recursive: true, force: true });
  },

  // A guest whose page is another build than the host's is told so in a
  // sentence and offered a reload; its game does not start.
  other_build_is_told: async function () {
    await withRelay([], async function (chromium, url) {
      const h = await openRoom(chromium, url);
      const guest = await device(chromium);
      await guest.route('**/together.js', async function (route) {
        const r = await route.fetch();
        const text = (await r.text()).replace(/^const QUADREL_BUILD = .*$/m, 'const QUADREL_BUILD = \'other\';');
        await route.fulfill({ status: 200, contentType: 'text/javascript', body: text });
      });
      await guest.goto(url + '?room=' + h.room);
      await waitFor(guest, function () { return !!Module.quadrel.togetherProblem; }, null, 'the sentence');
      const st = await state(guest);
      check(/another version/.test(st.problem), 'the guest was told: ' + st.problem);
      check(await guest.locator('#together-problem button').textContent() === 'Reload', 'no Reload offered');
      check(await guest.evaluate(function () { return Module.quadrel.frames; }) === 0,
            'the guest\'s game started on another build');
      check((await state(h.page)).room === h.room, 'the host lost its room');
    });
  },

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
