// The page's side of the game (the game's calls arrive through web_lib.js):
// the canvas, the keys and the game's files. The sound (audio.js), the voice
// (speech.js) and the saves (saves.js) are loaded before it; it is loaded
// before quadrel.js.
'use strict';

var Module = (function () {
  const GAME_DIR = '/game';
  const DATA_FILES = ['ques.db', 'quesph.db', 'picture.ndx', 'picture.db', 'fillin.db', 'EGAVGA.BGI'];

  const canvas = document.getElementById('screen');
  const text = document.getElementById('text');
  const status = document.getElementById('status');
  const module = {};

  let ctx = null;
  let image = null;
  let ready = false;    // main is about to run: keys and audio may call in
  let stopped = false;  // the game has ended
  let wakeUp = null;
  let timer = 0;
  const TEXT_BYTES = 64;  // a keydown's key and code, as C strings
  let keyText = 0;
  let codeText = 0;

  const q = {
    frames: 0,
    keyReads: 0,  // key reads that found no key and waited
    audioBlocks: 0,  // blocks of sound made since the first key
    audioPeak: 0,    // the loudest sample so far
    firstFrameAt: null,
    exitCode: null,
    lastError: null,
  };
  module.quadrel = q;
  const audio = quadrelAudio(module, q, {
    isReady: function () { return ready; },
    isStopped: function () { return stopped; },
  });
  quadrelSpeech(q);
  const saves = quadrelSaves(module, q, GAME_DIR);

  // ---- waits: the game sleeps until its time or until a key wakes it ----
  function wake() {
    clearTimeout(timer);
    const w = wakeUp;
    wakeUp = null;
    if (w && !stopped) w();
  }
  function wakeSoon() {
    if (wakeUp) {
      clearTimeout(timer);
      timer = setTimeout(wake, 0);
    }
  }
  q.sleep = function (ms, w) {
    wakeUp = w;
    timer = setTimeout(wake, ms);
  };

  // ---- the frame ----
  q.openCanvas = function () {
    if (!canvas) return false;
    ctx = canvas.getContext('2d', { alpha: false });
    if (!ctx) return false;
    image = ctx.createImageData(640, 350);
    canvas.hidden = false;
    canvas.focus();
    return true;
  };
  q.present = function (rgba) {
    image.data.set(rgba);
    ctx.putImageData(image, 0, 0);
    if (q.frames++ === 0) q.firstFrameAt = performance.now();
  };
  q.textMode = function () {
    canvas.hidden = true;
    text.hidden = false;
  };
  q.stdout = function (s) {
    text.textContent += s;
    console.log(s.replace(/\n$/, ''));
  };
  q.exit = function (code) {
    stopped = true;
    q.exitCode = code;
    text.hidden = false;
    status.textContent = 'The game has ended. Reload the page to play again.';
    audio.close();
  };

  function toggleFullscreen() {
    const main = document.getElementById('game');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (main.requestFullscreen) main.requestFullscreen().catch(function () {});
    canvas.focus();
  }
  document.getElementById('fullscreen').addEventListener('click', function (e) {
    e.currentTarget.blur();
    toggleFullscreen();
  });

  // ---- the seed: ?seed=N as the headless driver's --seed N ----
  q.seed = function () {
    const s = new URLSearchParams(location.search).get('seed');
    if (s === null) return null;
    if (!/^[0-9]{1,10}$/.test(s) || Number(s) > 4294967295) {
      console.warn('quadrel: ?seed=' + s + ' is not a whole number from 0 to 4294967295; ' +
                   'the game seeds itself from the clock');
      return null;
    }
    return Number(s);
  };

  // ---- sound: audio.js ----
  function startAudio() { audio.start(); }
  window.addEventListener('pointerdown', startAudio);

  // ---- keys ----
  window.addEventListener('keydown', function (e) {
    if (stopped) return;
    startAudio();
    if (!ready || e.metaKey) return;
    const mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0);
    // Straight to the export (ccall would wait for the sleeping game).
    module.stringToUTF8(e.key, keyText, TEXT_BYTES);
    module.stringToUTF8(e.code, codeText, TEXT_BYTES);
    const r = module._web_key(keyText, codeText, mods);
    if (r === 0) return;
    // The browser keeps F11, F12 and its Ctrl shortcuts; everything else the
    // game takes is the game's alone.
    if (!(r === 1 && (e.ctrlKey || e.key === 'F11' || e.key === 'F12'))) e.preventDefault();
    if (r === 3 && !e.repeat) toggleFullscreen();
    wakeSoon();
  });

  // ---- the game's files: data fetched with the page, saves in saves.js ----
  function fetchData() {
    return Promise.all(DATA_FILES.map(function (name) {
      return fetch('data/' + name).then(function (r) {
        if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
        return r.arrayBuffer();
      }).then(function (b) {
        return [name, new Uint8Array(b)];
      }).catch(function (e) {
        // The game shows its own "Can't open" screen for a missing file.
        console.warn('quadrel: data/' + name + ': ' + e.message);
        return null;
      });
    }));
  }
  module.preRun = [function () {
    const FS = module.FS;
    FS.mkdir(GAME_DIR);
    FS.chdir(GAME_DIR);
    module.addRunDependency('quadrel-files');
    Promise.all([fetchData(), saves.load()]).then(function (got) {
      for (const f of got[0]) if (f) FS.writeFile(GAME_DIR + '/' + f[0], f[1]);
      for (const f of got[1]) FS.writeFile(GAME_DIR + '/' + f[0], f[1]);
      module.removeRunDependency('quadrel-files');
    });
  }];
  module.onRuntimeInitialized = function () {
    // The game's directory belongs to the player alone: no permission bits
    // (the atomic replacement's chmod sees no real umask here).
    module.FS.ignorePermissions = true;
    keyText = module._malloc(TEXT_BYTES);
    codeText = module._malloc(TEXT_BYTES);
    ready = true;
    status.textContent = '';
  };
  module.onAbort = function (what) {
    q.lastError = String(what);
    status.textContent = 'The game stopped with an error: ' + what;
  };
  module.print = function (s) { console.log(s); };
  module.printErr = function (s) { console.error(s); };
  return module;
})();
