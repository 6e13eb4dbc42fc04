// The page's side of the game (the game's calls arrive through web_lib.js):
// the canvas, the keys, Web Audio, the browser's voice, the game's files and
// their keeping in IndexedDB. Loaded before quadrel.js.
'use strict';

var Module = (function () {
  const GAME_DIR = '/game';
  const DATA_FILES = ['ques.db', 'quesph.db', 'picture.ndx', 'picture.db', 'fillin.db', 'EGAVGA.BGI'];
  const DB_NAME = 'quadrelle';
  const STORE = 'files';
  const VOICE_WAIT_MS = 750;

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
  let audio = null;
  let speech = -1;      // -1 still looking, 0 no voice, 1 a voice
  let voice = null;
  let saving = Promise.resolve();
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
    if (audio) audio.close();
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

  // ---- sound: the speaker's tones, rendered in wasm, from the first key ----
  function startAudio() {
    if (!audio) {
      const AC = window.AudioContext || window.webkitAudioContext;
      if (!AC) return;
      try {
        audio = new AC();
      } catch (e) {
        console.warn('quadrel: no sound: ' + e.message);
        return;
      }
      const node = audio.createScriptProcessor(2048, 0, 1);
      node.onaudioprocess = function (ev) {
        const out = ev.outputBuffer.getChannelData(0);
        if (!ready || stopped) {
          out.fill(0);
          return;
        }
        const p = module._web_audio_render(out.length) >> 2;
        out.set(module.HEAPF32.subarray(p, p + out.length));
        q.audioBlocks++;
        for (let i = 0; i < out.length; i++) q.audioPeak = Math.max(q.audioPeak, Math.abs(out[i]));
      };
      node.connect(audio.destination);
      if (ready) module._web_audio_start(audio.sampleRate);
    }
    if (audio.state === 'suspended') audio.resume();
  }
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

  // ---- speech: the browser's voice, when it has one ----
  function lookForVoice() {
    const voices = speechSynthesis.getVoices();
    if (!voices.length) return;
    voice = voices.find(function (v) { return /^en[-_]US/i.test(v.lang); }) ||
            voices.find(function (v) { return /^en/i.test(v.lang); }) || voices[0];
    speech = 1;
  }
  if (typeof speechSynthesis === 'undefined' || typeof SpeechSynthesisUtterance === 'undefined') {
    speech = 0;
  } else {
    lookForVoice();
    if (speech < 0) {
      speechSynthesis.addEventListener('voiceschanged', function () {
        if (speech < 0) lookForVoice();
      });
      setTimeout(function () {
        if (speech < 0) speech = 0;
      }, VOICE_WAIT_MS);
    }
  }
  q.speechState = function () { return speech; };
  // A voice that fails is no reason to stop the game.
  let speechFailed = false;
  q.speak = function (s) {
    try {
      const u = new SpeechSynthesisUtterance(s);
      if (voice) {
        u.voice = voice;
        u.lang = voice.lang;
      }
      speechSynthesis.speak(u);
    } catch (e) {
      if (!speechFailed) console.warn('quadrel: speech failed: ' + e.message);
      speechFailed = true;
    }
  };

  // ---- the game's files: data fetched with the page, saves in IndexedDB ----
  function openDb() {
    return new Promise(function (resolve, reject) {
      if (typeof indexedDB === 'undefined') {
        reject(new Error('this browser keeps no IndexedDB'));
        return;
      }
      const req = indexedDB.open(DB_NAME, 1);
      req.onupgradeneeded = function () { req.result.createObjectStore(STORE); };
      req.onsuccess = function () { resolve(req.result); };
      req.onerror = function () { reject(req.error); };
    });
  }
  let db = null;
  function loadSaves() {
    return openDb().then(function (d) {
      db = d;
      return new Promise(function (resolve, reject) {
        const saves = [];
        const tx = db.transaction(STORE, 'readonly');
        const cursor = tx.objectStore(STORE).openCursor();
        cursor.onsuccess = function () {
          const c = cursor.result;
          if (!c) return;
          saves.push([String(c.key), c.value]);
          c.continue();
        };
        tx.oncomplete = function () { resolve(saves); };
        tx.onerror = function () { reject(tx.error); };
      });
    }).catch(function (e) {
      console.warn('quadrel: saved files cannot be kept in this browser: ' + e);
      return [];
    });
  }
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
  // A file the game has just replaced whole goes to IndexedDB as one record
  // in one transaction: kept whole or not at all.
  q.persist = function (path) {
    if (!db) return;
    const name = path.replace(/^.*\//, '');
    let bytes;
    try {
      bytes = module.FS.readFile(GAME_DIR + '/' + name);
    } catch (e) {
      console.error('quadrel: ' + name + ' could not be read back to be kept: errno ' + e.errno);
      return;
    }
    saving = saving.then(function () {
      return new Promise(function (resolve) {
        const tx = db.transaction(STORE, 'readwrite');
        tx.objectStore(STORE).put(bytes, name);
        tx.oncomplete = function () { resolve(); };
        tx.onerror = tx.onabort = function () {
          console.warn('quadrel: ' + name + ' could not be kept: ' + tx.error);
          resolve();
        };
      });
    });
  };
  // Resolves when every file given so far is in IndexedDB (tests).
  q.saved = function () { return saving; };

  module.preRun = [function () {
    const FS = module.FS;
    FS.mkdir(GAME_DIR);
    FS.chdir(GAME_DIR);
    module.addRunDependency('quadrel-files');
    Promise.all([fetchData(), loadSaves()]).then(function (got) {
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
    if (audio) module._web_audio_start(audio.sampleRate);
  };
  module.onAbort = function (what) {
    q.lastError = String(what);
    status.textContent = 'The game stopped with an error: ' + what;
  };
  module.print = function (s) { console.log(s); };
  module.printErr = function (s) { console.error(s); };
  return module;
})();
