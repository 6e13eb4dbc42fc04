// Sets in the page, in headless Chromium: a set opened by a link plays the
// headless driver's frames for the same set and keys, and plays again with
// the network gone; its winners stay apart from the standard set's; a set
// saved as a file and added again plays the same; a link that fails is one
// plain sentence with Retry.
//
//   node sets_test.js --site DIR --headless BIN --data DIR [CASE...]
//
// The set files are made with quadrelle-db (found beside the headless
// driver in the build, or QUADRELLE_DB=BIN). Exits 77 (skipped) when
// playwright-core, Chromium, the built site or quadrelle-db is missing.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { spawnSync } = require('child_process');
const {
  parseArgs, chromiumOrSkip, skip, tempDir, gameDir, runHeadless, picture, withBrowser,
  speechStandIn, waitForScreen, waitFor, keyReads, nextRead, check, runCases, playByEar,
} = require('./browser.js');
const { cursorSquare } = require('./screen.js');

const args = parseArgs(process.argv);
const browser = chromiumOrSkip(args.site);
const QDB = process.env.QUADRELLE_DB ||
  path.join(path.dirname(args.headless || '.'), '..', '..', '..', 'tools', 'quadrelle-db', 'quadrelle-db');
if (!fs.existsSync(QDB)) skip('quadrelle-db is not built (' + QDB + ')');
const EXAMPLE = path.join(args.data, 'examples', 'class-quiz');
const TITLE = 'Class 4B quiz';
const AUTHOR = 'Ms Okafor';

function qdb(argv) {
  const r = spawnSync(QDB, argv, { encoding: 'utf8' });
  check(r.status === 0, 'quadrelle-db ' + argv.join(' ') + ': ' + r.stdout + r.stderr);
}

// The example class quiz as a set file, and as a folder the headless driver
// plays (its data files, the font file beside them).
function makeSet(language) {
  const dir = tempDir('set');
  const file = path.join(dir, 'class-quiz.quadrelle');
  qdb(['import', '-o', file, '--title', TITLE, '--author', AUTHOR, '--base', args.data,
       '--language', language || 'en-US',
       path.join(EXAMPLE, 'questions.csv'), path.join(EXAMPLE, 'phrases.csv')]);
  const game = path.join(dir, 'game');
  qdb(['unpack', file, game]);
  fs.copyFileSync(path.join(args.data, 'EGAVGA.BGI'), path.join(game, 'EGAVGA.BGI'));
  return { dir, file, game, bytes: fs.readFileSync(file) };
}

// A server of set files on another port (another origin, as a teacher's
// site would be): paths in files are served with the header that lets other
// pages read them, or (refused: true) without it.
function setServer(files) {
  return new Promise(function (resolve) {
    const server = http.createServer(function (req, res) {
      const f = files[req.url.replace(/\?.*$/, '')];
      if (!f) {
        res.writeHead(404, { 'Access-Control-Allow-Origin': '*' });
        res.end('not found');
        return;
      }
      const headers = { 'Content-Type': 'application/octet-stream' };
      if (!f.refused) headers['Access-Control-Allow-Origin'] = '*';
      res.writeHead(200, headers);
      res.end(f.bytes);
    });
    server.listen(0, '127.0.0.1', function () {
      resolve({ server, url: 'http://127.0.0.1:' + server.address().port });
    });
  });
}

async function firstFrame(page, what) {
  await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, what || 'the first frame');
}
function gameFile(page, name) {
  return page.evaluate(function (n) { return Array.from(Module.FS.readFile('/game/' + n)); }, name);
}
async function playsSet(page, set, what) {
  const ques = await gameFile(page, 'ques.db');
  const unpacked = fs.readFileSync(path.join(set.game, 'ques.db'));
  check(Buffer.from(ques).equals(unpacked), what + ': the game does not read the set\'s ques.db');
}
// Opens the set at url and keeps it (the page asks first, naming it).
async function openByLink(page, siteUrl, setUrl, extra) {
  await page.goto(siteUrl + '?' + (extra || '') + 'set=' + encodeURIComponent(setUrl));
  await page.locator('#sets-about').waitFor({ timeout: 30000 });
  const about = await page.locator('#sets-about').textContent();
  check(about.includes(TITLE) && about.includes(AUTHOR), 'the page does not name the set: ' + about);
  await page.getByRole('button', { name: 'Keep and play' }).click();
}

async function workerActive(page) {
  await page.evaluate(function () {
    return navigator.serviceWorker.ready.then(function (r) {
      return new Promise(function (resolve) {
        const w = r.active;
        if (w.state === 'activated') resolve();
        else w.addEventListener('statechange', function () { if (w.state === 'activated') resolve(); });
      });
    });
  });
}

// A set file with one entry in a folder: a set the rules refuse.
function hostileSet(bytes) {
  const fflate = require(path.join(args.site, 'fflate.js'));
  const entries = fflate.unzipSync(new Uint8Array(bytes));
  entries['../ques.db'] = entries['ques.db'];
  delete entries['ques.db'];
  return Buffer.from(fflate.zipSync(entries));
}

const CASES = {
  // Seed 5: the set by a link from another site, kept after the page named
  // it; the title, the set-up form and the first board are the driver's,
  // the game reads the set's data files, and the set is the one the page
  // starts with next time, without its link.
  set_by_link_plays_as_headless: async function () {
    const set = makeSet();
    runHeadless(args.headless, set.game, 'Space\nwait 3000\nsnap form.png\ntype 1 1 ann\n' +
                'Enter\ny\nwait 20000\nsnap board.png\n', { seed: 5 });
    const form = picture(set.game, 'form.png');
    const board = picture(set.game, 'board.png');
    const sets = await setServer({ '/class-quiz.quadrelle': { bytes: set.bytes } });
    try {
      await withBrowser(browser, args.site, {}, async function (page, url, log) {
        await openByLink(page, url, sets.url + '/class-quiz.quadrelle', 'seed=5&');
        await firstFrame(page);
        await playsSet(page, set, 'by link');
        await page.keyboard.press('Space');
        await waitForScreen(page, form, 'the set-up form');
        await page.keyboard.type('1 1 ann');
        const reads = await keyReads(page);
        await page.keyboard.press('Enter');
        await nextRead(page, reads);
        await page.keyboard.press('y');
        await waitForScreen(page, board, 'the first board', function (d) {
          const squares = new Set(d.map(function (p) { return cursorSquare(p[0], p[1]); }));
          return !squares.has(0) && squares.size <= 2;
        });
        await page.goto(url + '?seed=5');
        await firstFrame(page, 'the first frame without the link');
        await playsSet(page, set, 'the set played last');
        check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      });
    } finally {
      sets.server.close();
      fs.rmSync(set.dir, { recursive: true, force: true });
    }
  },

  // After the first visit the set plays by its link with both servers gone
  // and the browser offline.
  set_by_link_offline: async function () {
    const set = makeSet();
    const sets = await setServer({ '/q.quadrelle': { bytes: set.bytes } });
    const link = sets.url + '/q.quadrelle';
    try {
      await withBrowser(browser, args.site, {}, async function (page, url, log, context, server) {
        await openByLink(page, url, link);
        await firstFrame(page);
        await workerActive(page);
        sets.server.close();
        server.close();
        server.closeAllConnections();
        await context.setOffline(true);
        await page.goto(url + '?set=' + encodeURIComponent(link));
        await firstFrame(page, 'the first frame offline');
        await playsSet(page, set, 'offline');
        check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      });
    } finally {
      sets.server.close();
      fs.rmSync(set.dir, { recursive: true, force: true });
    }
  },

  // A whole one-round game of the set for "Setwin": its hall of fame holds
  // the winner; the standard set, chosen in the Sets panel, has none of it
  // (neither in the game's directory nor among the records it loads).
  set_winners_stay_apart: async function () {
    const set = makeSet();
    const sets = await setServer({ '/q.quadrelle': { bytes: set.bytes } });
    try {
      await withBrowser(browser, args.site, {}, async function (page, url, log) {
        await page.addInitScript(speechStandIn);
        await openByLink(page, url, sets.url + '/q.quadrelle', 'seed=7&');
        await firstFrame(page);
        await page.keyboard.press('Space');
        await waitFor(page, function () {
          return window.spokenTexts[window.spokenTexts.length - 1] === 'press enter when finished.';
        }, null, 'the set-up form');
        await page.keyboard.type('1 1 Setwin');
        await playByEar(page);
        const hof = await page.evaluate(function () {
          return Module.quadrel.saved().then(function () {
            return Array.from(Module.FS.readFile('/game/hof.dat'));
          });
        });
        check(Buffer.from(hof).includes(Buffer.from('Setwin\0')), 'Setwin is not in the set\'s hof.dat');
        await page.goto(url);
        await firstFrame(page);
        await page.getByRole('button', { name: 'Sets' }).click();
        await page.getByRole('button', { name: 'Play The standard set' }).click();
        await page.waitForURL(url);
        await firstFrame(page, 'the standard set');
        const standard = await page.evaluate(function () {
          return { set: Module.quadrel.set,
                   hof: Module.FS.analyzePath('/game/hof.dat').exists ?
                     Array.from(Module.FS.readFile('/game/hof.dat')) : [] };
        });
        check(standard.set === null, 'the standard set was not chosen');
        check(!Buffer.from(standard.hof).includes(Buffer.from('Setwin')),
              'the set\'s winner is in the standard set\'s hall of fame');
        check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      });
    } finally {
      sets.server.close();
      fs.rmSync(set.dir, { recursive: true, force: true });
    }
  },

  // The Sets panel by keys: it pauses the game and names its list; the set
  // is saved as a file, removed (after asking), added again from that file,
  // and plays the same data files. Esc closes the panel and the game goes on.
  saved_set_added_again: async function () {
    const set = makeSet();
    const sets = await setServer({ '/q.quadrelle': { bytes: set.bytes } });
    try {
      await withBrowser(browser, args.site, { acceptDownloads: true }, async function (page, url, log) {
        await openByLink(page, url, sets.url + '/q.quadrelle');
        await firstFrame(page);
        await page.getByRole('button', { name: 'Sets' }).click();
        const list = page.getByRole('list', { name: 'Sets in this browser' });
        await list.waitFor();
        const sleeps = await page.evaluate(function () { return Module.quadrel.sleeps; });
        await page.waitForTimeout(1500);
        check(await page.evaluate(function () { return Module.quadrel.sleeps; }) === sleeps,
              'the game went on behind the panel');
        const name = '"' + TITLE + '"';
        const [download] = await Promise.all([
          page.waitForEvent('download'),
          page.getByRole('button', { name: 'Save ' + name + ' as a file' }).click(),
        ]);
        check(download.suggestedFilename() === TITLE + '.quadrelle',
              'saved as ' + download.suggestedFilename());
        const saved = path.join(set.dir, 'saved.quadrelle');
        await download.saveAs(saved);
        await page.getByRole('button', { name: 'Remove ' + name }).click();
        await page.getByRole('button', { name: 'Remove', exact: true }).click();
        await page.getByRole('button', { name: 'Sets' }).waitFor();
        await list.waitFor();
        check(await page.getByRole('button', { name: 'Play ' + name }).count() === 0,
              'the removed set is still listed');
        await page.locator('#sets-file').setInputFiles(saved);
        await page.waitForURL(url);
        await firstFrame(page, 'the set added again');
        await playsSet(page, set, 'added again');
        await page.getByRole('button', { name: 'Sets' }).click();
        await list.waitFor();
        await page.keyboard.press('Escape');
        await waitFor(page, function () { return document.getElementById('sets').hidden; }, null,
                      'the panel to close');
        const before = await page.evaluate(function () { return Module.quadrel.sleeps; });
        await waitFor(page, function (n) { return Module.quadrel.sleeps > n; }, before, 'the game to go on');
        check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      });
    } finally {
      sets.server.close();
      fs.rmSync(set.dir, { recursive: true, force: true });
    }
  },

  // Sheets with three bad rows (a wrong answer missing, a question too long
  // for the screen, a category the game has not): the panel lists exactly
  // the lines quadrelle-db import prints for them, and keeps nothing. The
  // sheets put right make a sound set: it asks for a title, then plays the
  // data files the tool makes of the same sheets, and the driver's set-up
  // form for them.
  sheets_checked_as_the_tool_does: async function () {
    const set = makeSet();
    const bad = path.join(set.dir, 'bad');
    fs.mkdirSync(bad);
    const rows = fs.readFileSync(path.join(EXAMPLE, 'questions.csv'), 'utf8').split('\n');
    rows[2] = rows[2].replace(/,[^,]*,,(\r?)$/, ',,,$1');  // row 3: its third wrong answer gone
    rows[5] = rows[5].replace(/^([A-Z]+),/, '$1,' + 'Why so long? '.repeat(8));
    rows[8] = rows[8].replace(/^[A-Z]+,/, 'ASTROLOGY,');
    fs.writeFileSync(path.join(bad, 'questions.csv'), rows.join('\n'));
    fs.copyFileSync(path.join(EXAMPLE, 'phrases.csv'), path.join(bad, 'phrases.csv'));
    const tool = spawnSync(QDB, ['import', '-o', path.join(bad, 'out'), 'questions.csv', 'phrases.csv'],
                           { cwd: bad, encoding: 'utf8' });
    const expected = (tool.stdout + tool.stderr).split('\n').filter(function (l) { return /:\d+: /.test(l); });
    check(expected.length === 3 && /^questions\.csv:3: /.test(expected[0]) &&
          /^questions\.csv:6: /.test(expected[1]) && /^questions\.csv:9: /.test(expected[2]),
          'the tool does not find the three rows: ' + tool.stdout + tool.stderr);
    runHeadless(args.headless, set.game, 'Space\nwait 3000\nsnap form.png\n', { seed: 9 });
    const form = picture(set.game, 'form.png');
    try {
      await withBrowser(browser, args.site, {}, async function (page, url, log) {
        await page.goto(url + '?seed=9');
        await firstFrame(page);
        await page.getByRole('button', { name: 'Sets' }).click();
        await page.locator('#sets-file').setInputFiles([path.join(bad, 'questions.csv'),
                                                        path.join(bad, 'phrases.csv')]);
        const problems = page.getByRole('list', { name: 'Problems' });
        await problems.waitFor({ timeout: 30000 });
        const listed = (await problems.getByRole('listitem').allTextContents())
          .filter(function (l) { return /:\d+: /.test(l); });
        check(JSON.stringify(listed) === JSON.stringify(expected),
              'listed ' + JSON.stringify(listed) + '\n  the tool: ' + JSON.stringify(expected));
        check(await page.evaluate(function () { return indexedDB.databases(); }).then(function (dbs) {
          return !dbs.some(function (d) { return d.name === 'quadrelle-sets'; });
        }) || await page.getByRole('button', { name: /^Play "/ }).count() === 0, 'a bad set was kept');

        await page.locator('#sets-file').setInputFiles([path.join(EXAMPLE, 'questions.csv'),
                                                        path.join(EXAMPLE, 'phrases.csv')]);
        await page.locator('#sets-title').fill(TITLE);
        await page.locator('#sets-author').fill(AUTHOR);
        await page.getByRole('button', { name: 'Keep and play' }).click();
        await page.waitForURL(url + '?seed=9');
        await firstFrame(page, 'the set made from sheets');
        for (const n of ['ques.db', 'quesph.db', 'fillin.db', 'picture.db']) {
          check(Buffer.from(await gameFile(page, n)).equals(fs.readFileSync(path.join(set.game, n))),
                n + ' is not the one quadrelle-db makes of the same sheets');
        }
        check((await page.evaluate(function () { return Module.quadrel.set.title; })) === TITLE,
              'the set is not called ' + TITLE);
        await page.keyboard.press('Space');
        await waitForScreen(page, form, 'the set-up form of the set made from sheets');
        check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      });
    } finally {
      fs.rmSync(set.dir, { recursive: true, force: true });
    }
  },

  // The standard set's page fetches nothing of the sets; the Sets button
  // brings them, and a set's first frame is there well within 0.5 s of its
  // file being read.
  sets_loaded_only_when_needed: async function () {
    const set = makeSet();
    const sets = await setServer({ '/q.quadrelle': { bytes: set.bytes } });
    const PARTS = /\/(sets\.js|sets_panel\.js|sets_import\.js|fflate\.js|set_rules\.(js|wasm)|set_import\.(js|wasm))$/;
    try {
      await withBrowser(browser, args.site, {}, async function (page, url, log) {
        const fetched = [];
        page.on('request', function (r) { if (PARTS.test(r.url())) fetched.push(r.url()); });
        await page.goto(url);
        await firstFrame(page);
        check(fetched.length === 0, 'the standard set\'s page fetched ' + fetched.join(', '));
        await page.getByRole('button', { name: 'Sets' }).click();
        await page.getByRole('list', { name: 'Sets in this browser' }).waitFor();
        check(fetched.some(function (u) { return /set_rules\.wasm$/.test(u); }),
              'the Sets button did not bring the set file\'s rules');
        check(!fetched.some(function (u) { return /set_import/.test(u); }),
              'the tool came before any sheet was added');
        await openByLink(page, url, sets.url + '/q.quadrelle');
        await firstFrame(page);
        const t = await page.evaluate(function () {
          return Module.quadrel.firstFrameAt - Module.quadrel.setReadAt;
        });
        check(t >= 0 && t < 500, 'the first frame came ' + t + ' ms after the set was read');
        check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      });
    } finally {
      sets.server.close();
      fs.rmSync(set.dir, { recursive: true, force: true });
    }
  },

  // A set in French, in a browser whose one voice is American English: the
  // game speaks with that voice, and one line says there is none for fr.
  set_voice_of_its_language: async function () {
    const set = makeSet('fr');
    const sets = await setServer({ '/fr.quadrelle': { bytes: set.bytes } });
    try {
      await withBrowser(browser, args.site, {}, async function (page, url, log) {
        await page.addInitScript(speechStandIn);
        await openByLink(page, url, sets.url + '/fr.quadrelle');
        await firstFrame(page);
        await page.keyboard.press('Space');
        await waitFor(page, function () { return window.spokenTexts.length > 0; }, null, 'the voice');
        const line = await page.locator('#status').textContent();
        check(line === 'This browser has no voice for fr: the default voice speaks.',
              'the status line: ' + JSON.stringify(line));
        check(log.errors.length === 0, 'console errors: ' + log.errors.join(' | '));
      });
    } finally {
      sets.server.close();
      fs.rmSync(set.dir, { recursive: true, force: true });
    }
  },

  // Each way a link fails is one plain sentence with Retry (and the
  // standard set to play instead); Retry tries again.
  failed_links_say_so: async function () {
    const set = makeSet();
    const sets = await setServer({
      '/refused.quadrelle': { bytes: set.bytes, refused: true },
      '/notes.quadrelle': { bytes: Buffer.from('these are a teacher\'s notes, not a set\n') },
      '/huge.quadrelle': { bytes: Buffer.alloc(17 << 20) },
      '/climbs.quadrelle': { bytes: hostileSet(set.bytes) },
    });
    const table = [
      ['/missing.quadrelle', /^There is no set at .*missing\.quadrelle \(the site says it is not there\)\.$/],
      ['/refused.quadrelle', /^The set at .* could not be fetched: the site did not answer, or it does not let other pages read its files\.$/],
      ['/notes.quadrelle', /^The file at .* is not a Quadrelle set: is no set file \(not a whole zip archive: .*\)\.$/],
      ['/huge.quadrelle', /^The file at .* is larger than a set may be \(16 MiB\)\.$/],
      ['/climbs.quadrelle', /^The file at .* is not a Quadrelle set: \.\.\/ques\.db: climbs out of its folder/],
    ];
    try {
      await withBrowser(browser, args.site, {}, async function (page, url) {
        for (const [where, expected] of table) {
          await page.goto(url + '?set=' + encodeURIComponent(sets.url + where));
          const failure = page.locator('#sets-failure');
          await failure.waitFor({ timeout: 30000 });
          const text = await failure.textContent();
          check(expected.test(text), where + ': ' + JSON.stringify(text));
          check(await page.getByRole('button', { name: 'Retry' }).count() === 1, where + ': no Retry');
        }
        await page.getByRole('button', { name: 'Retry' }).click();
        await page.locator('#sets-failure').waitFor();
        await page.getByRole('button', { name: 'Play the standard set' }).click();
        await firstFrame(page, 'the standard set after a failed link');
      });
    } finally {
      sets.server.close();
      fs.rmSync(set.dir, { recursive: true, force: true });
    }
  },
};

runCases(CASES, args.cases);
