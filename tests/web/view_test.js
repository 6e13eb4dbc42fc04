// The page's picture as a player sees it, in headless Chromium: the
// frame's every row and column in #view, the right way up and in its
// colours, a view built in bands the same as one drawn whole, at phone and
// desktop sizes, drawn with WebGL and with the 2-D canvas.
//
//   node view_test.js --site DIR --headless BIN --data DIR [CASE...]
//
// Exits 77 (skipped) when playwright-core, Chromium or the built site is
// missing, with the reason. QUADREL_SHOTS=DIR keeps screenshots there.
'use strict';
const fs = require('fs');
const path = require('path');
const { parseArgs, chromiumOrSkip, withBrowser, waitFor, check, runCases } = require('./browser.js');

const args = parseArgs(process.argv);
const browser = chromiumOrSkip(args.site);
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true,
                hasTouch: true };

async function shot(page, name) {
  if (!process.env.QUADREL_SHOTS) return;
  fs.mkdirSync(process.env.QUADREL_SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(process.env.QUADREL_SHOTS, name + '.png') });
}

// A browser without WebGL: a canvas gives no WebGL context.
function withoutWebGL() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type) {
    if (/webgl/.test(type)) return null;
    return getContext.apply(this, arguments);
  };
}

// Defines readView(x, y, w, h) in the page: the RGBA of that part of the
// view as shown, whether it is drawn in 2-D or with WebGL.
function defineReadView() {
  window.readView = function (x, y, w, h) {
    const copy = document.createElement('canvas');
    copy.width = w;
    copy.height = h;
    const c = copy.getContext('2d');
    c.drawImage(document.getElementById('view'), x, y, w, h, 0, 0, w, h);
    return c.getImageData(0, 0, w, h).data;
  };
}

// The view shows the frame the right way up, in its own colours: a frame of
// 16 x 14 blocks, each its own colour, is read back at each block's middle.
async function blocksInPlace(page, what) {
  const wrong = await page.evaluate(async function () {
    const colour = function (bx, by) { return [bx * 16, by * 18, (bx * 7 + by * 3) % 16 * 16]; };
    const rgba = new Uint8Array(640 * 350 * 4);
    for (let y = 0; y < 350; y++) {
      for (let x = 0; x < 640; x++) {
        rgba.set(colour(Math.floor(x / 40), Math.floor(y / 25)).concat([255]), (y * 640 + x) * 4);
      }
    }
    Module.quadrel.present(rgba);
    await new Promise(function (ok) { requestAnimationFrame(function () { requestAnimationFrame(ok); }); });
    const v = document.getElementById('view');
    const shown = readView(0, 0, v.width, v.height);
    const wrong = [];
    for (let by = 0; by < 14; by++) {
      for (let bx = 0; bx < 16; bx++) {
        const x = Math.floor((bx * 40 + 20) * v.width / 640), y = Math.floor((by * 25 + 12) * v.height / 350);
        const got = Array.from(shown.slice((y * v.width + x) * 4, (y * v.width + x) * 4 + 3));
        const want = colour(bx, by);
        if (got.some(function (c, i) { return Math.abs(c - want[i]) > 2; })) {
          wrong.push('block ' + bx + ',' + by + ' shows ' + got + ' not ' + want);
        }
      }
    }
    return wrong;
  });
  check(wrong.length === 0, what + ': ' + wrong.length + ' blocks out of place, ' + wrong.slice(0, 3).join('; '));
}

// The picture shown (#view) holds every frame column and row. The frame is
// striped, one line lit in every `period`, starting at `offset`, and the
// middle line of the view is read across the stripes. With at least as many
// device pixels as frame lines, each frame line is its own stripe (as many
// lit and dark runs as the frame has lines); with fewer, each lit line still
// leaves its mark (a device pixel near its place at least a quarter lit)
// where dropping lines would leave black. And the view maps one to one onto
// whole device pixels.
async function stripesShown(page, what) {
  for (const dir of ['columns', 'rows']) {
    const lines = dir === 'columns' ? 640 : 350;
    for (let offset = 0; offset < 4; offset++) {
      const info = await page.evaluate(async function (a) {
        const v = document.getElementById('view');
        const period = (a.dir === 'columns' ? v.width : v.height) >= a.lines ? 2 : 4;
        if (period === 2 && a.offset > 0) return null;
        const rgba = new Uint8Array(640 * 350 * 4);
        for (let y = 0; y < 350; y++) {
          for (let x = 0; x < 640; x++) {
            const lit = (a.dir === 'columns' ? x : y) % period === a.offset;
            rgba.fill(lit ? 255 : 0, (y * 640 + x) * 4, (y * 640 + x) * 4 + 3);
            rgba[(y * 640 + x) * 4 + 3] = 255;
          }
        }
        Module.quadrel.present(rgba);
        // The view follows at the next displayed frame.
        await new Promise(function (ok) { requestAnimationFrame(function () { requestAnimationFrame(ok); }); });
        // The view's middle line across the stripes (red of each pixel).
        const line = a.dir === 'columns' ? readView(0, v.height >> 1, v.width, 1)
                                         : readView(v.width >> 1, 0, 1, v.height);
        const box = v.getBoundingClientRect();
        return { period: period, w: v.width, h: v.height, cssW: box.width, cssH: box.height,
                 left: box.left, top: box.top, dpr: devicePixelRatio,
                 line: Array.from(line).filter(function (_, i) { return i % 4 === 0; }) };
      }, { dir: dir, lines: lines, offset: offset });
      if (!info) continue;
      const n = info.line.length;
      const value = function (i) { return info.line[i]; };
      const where = what + ', ' + dir + ' (view ' + info.w + ' x ' + info.h + ')';
      if (info.period === 2) {
        let runs = 0, prev = null;
        for (let i = 0; i < n; i++) {
          const lit = value(i) >= 128;
          if (lit !== prev) runs++;
          prev = lit;
        }
        check(runs === lines, where + ': ' + runs + ' of the frame\'s ' + lines + ' are shown');
      } else {
        const lost = [];
        for (let line = offset; line < lines; line += 4) {
          const at = Math.floor((line + 0.5) * n / lines);
          let best = 0;
          for (let i = Math.max(0, at - 1); i <= Math.min(n - 1, at + 1); i++) best = Math.max(best, value(i));
          if (best < 64) lost.push(line);
        }
        check(lost.length === 0, where + ': ' + lost.length + ' frame lines leave no mark, the first ' +
              lost.slice(0, 5).join(', '));
      }
      // Layout keeps sizes in 1/64 CSS px; the browser snaps to device pixels.
      const near = function (a, b) { return Math.abs(a - b) < 0.1; };
      const whole = function (v) { return near(v * info.dpr, Math.round(v * info.dpr)); };
      check(near(info.cssW * info.dpr, info.w) && near(info.cssH * info.dpr, info.h),
            where + ': its pixels are shown on ' + info.cssW * info.dpr + ' x ' +
            info.cssH * info.dpr + ' device pixels');
      check(whole(info.left) && whole(info.top), where + ': the view is not on whole device pixels');
    }
  }
}

// Every size the page is tested at, the view drawn as `drawing` asks:
// 'webgl' (?view=webgl), or '2d' (?view=2d at the first size, the page's
// own choice over headless Chromium's software WebGL at the second, no
// WebGL at the others).
async function pictureAtEverySize(drawing) {
  // Each size with where the touch buttons are: none, below or beside.
  const sizes = [
    ['320 px phone', { viewport: { width: 320, height: 568 }, deviceScaleFactor: 2, isMobile: true,
                       hasTouch: true }, '', 'below'],
    ['390 px window', { viewport: { width: 390, height: 700 }, deviceScaleFactor: 1 }, '', 'none'],
    ['390 px phone', PHONE, '', 'below'],
    ['390 px phone sideways', { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3,
                                isMobile: true, hasTouch: true }, '', 'beside'],
    ['1280 px laptop', { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 }, '', 'none'],
    ['1280 px laptop at 125 % with ?touch=1', { viewport: { width: 1280, height: 800 },
                                                deviceScaleFactor: 1.25 }, '&touch=1', 'beside'],
  ];
  for (const [i, [what, options, query, pad]] of sizes.entries()) {
    await withBrowser(browser, args.site, options, async function (page, url) {
      // WebGL asked for even where it is drawn in software (as here, in
      // headless Chromium with --disable-gpu); the 2-D canvas asked for,
      // chosen over a WebGL drawn in software, or the only one.
      const asked = drawing === 'webgl' ? '&view=webgl' : i === 0 ? '&view=2d' : '';
      if (drawing === '2d' && i > 1) await page.addInitScript(withoutWebGL);
      await page.goto(url + '?seed=1' + query + asked);
      await waitFor(page, function () { return Module.quadrel.frames > 0; }, null, 'the first frame');
      const kind = await page.evaluate(function () { return Module.quadrel.viewKind; });
      check(kind === drawing, what + ': the view is drawn ' + kind + ', not ' + drawing);
      await page.evaluate(defineReadView);
      // At the set-up form the game draws nothing until a key.
      await page.keyboard.press('Escape');
      await waitFor(page, function () {
        const q = Module.quadrel;
        if (q.lastFrames !== q.frames) q.stillSince = performance.now();
        q.lastFrames = q.frames;
        return performance.now() - q.stillSince > 1000;
      }, null, 'the frames to stop at the set-up form');
      // The form came in bands of changed rows, and then a few more bands
      // of its rows are changed one by one (single rows at the edges and
      // inside, and wider ones): the view holds what one enlargement of the
      // whole frame shows.
      const redrawn = await page.evaluate(async function () {
        const v = document.getElementById('view');
        const read = function () { return readView(0, 0, v.width, v.height); };
        const frame = new Uint8Array(document.getElementById('screen').getContext('2d')
          .getImageData(0, 0, 640, 350).data);
        for (const [top, end] of [[0, 1], [57, 58], [100, 131], [173, 177], [349, 350], [300, 302]]) {
          for (let y = top; y < end; y++) {
            for (let x = 0; x < 640; x++) {
              const lit = (x >> 3) % 2 === y % 2;
              frame.set(lit ? [255, 255, 85, 255] : [170, 0, 170, 255], (y * 640 + x) * 4);
            }
          }
          Module.quadrel.present(frame);
          await new Promise(function (ok) { requestAnimationFrame(function () { requestAnimationFrame(ok); }); });
        }
        const bands = read();
        dispatchEvent(new Event('resize'));
        const whole = read();
        let off = 0;
        for (let i = 0; i < whole.length; i++) if (Math.abs(whole[i] - bands[i]) > 2) off++;
        return off;
      });
      check(redrawn === 0, what + ': ' + redrawn + ' view bytes differ from a whole redraw');
      await blocksInPlace(page, what);
      await stripesShown(page, what);
      await shot(page, 'stripes-' + drawing + '-' + what.replace(/[^0-9a-z]+/g, '-'));
      const place = await page.evaluate(function () {
        const p = document.getElementById('pad');
        if (p.hidden) return 'none';
        const v = document.getElementById('view').getBoundingClientRect();
        const b = p.getBoundingClientRect();
        if (b.right > innerWidth + 0.5 || b.bottom > innerHeight + 0.5) return 'off the page';
        return b.top >= v.bottom ? 'below' : b.left >= v.right ? 'beside' : 'over the picture';
      });
      check(place === pad, what + ': the touch buttons are ' + place + ', not ' + pad);
      // The picture is a labelled image with the focus and its ring (on a
      // touch screen the ring waits for keyboard use), the key legend is
      // folded at these sizes, and the page has its icon.
      const chrome = await page.evaluate(function () {
        const v = document.getElementById('view');
        return { focused: document.activeElement === v, ring: getComputedStyle(v).outlineStyle,
                 legendOpen: document.getElementById('legend').open,
                 icon: !!document.querySelector('link[rel="icon"][href$=".png"]') };
      });
      check(await page.getByRole('img', { name: /^Quadrelle game screen/ }).count() === 1,
            what + ': no labelled game screen');
      check(chrome.focused && (pad !== 'none' || chrome.ring !== 'none') && !chrome.legendOpen &&
            chrome.icon, what + ': ' + JSON.stringify(chrome));
    });
  }
}
const CASES = {
  // The frame's 640 columns and 350 rows all reach the screen, the right
  // way up and in their colours, at a small phone, a phone upright and
  // sideways, a narrow window and a laptop, each at its own device pixel
  // ratio; the touch buttons are below the picture upright, beside it
  // sideways, and on a desktop only when asked for. The view is drawn with
  // WebGL (asked for: headless Chromium's is drawn in software, where the
  // page would choose the 2-D canvas).
  every_row_and_column_shown: async function () { return pictureAtEverySize('webgl'); },
  // The same where the browser has no WebGL (the page draws in 2-D), the
  // first size with WebGL there but ?view=2d asking for the 2-D canvas, the
  // second with the page turning down a WebGL drawn in software.
  every_row_and_column_shown_without_webgl: async function () { return pictureAtEverySize('2d'); },
};

runCases(CASES, args.cases);
