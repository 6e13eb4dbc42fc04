// The page's side of the game (the game's calls arrive through web_lib.js):
// the canvas and its enlargement, the keys and the touch buttons, the game's
// files and the loading of the program itself (it loads quadrel.js). The
// sound (audio.js), the voice (voice.js, speech.js), the saves (saves.js) and the
// view's drawing (view_gl.js with WebGL, view_2d.js without) are loaded
// before it.
'use strict';

var Module = (function () {
  const GAME_DIR = '/game';
  // The build fills in the names from data/game_files.txt.
  const DATA_FILES = [/* data/game_files.txt */];

  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const text = document.getElementById('text');
  const status = document.getElementById('status');
  const params = new URLSearchParams(location.search);
  const module = {};
  // The view is drawn with WebGL (view_gl.js) where the browser draws it on
  // a graphics card, else with the 2-D canvas; ?view=2d asks for the 2-D
  // canvas, ?view=webgl for WebGL even where it is drawn in software.
  let view = document.getElementById('view');
  const viewAsked = params.get('view');
  const viewGL = viewAsked !== '2d' && typeof quadrelViewGL === 'function' ?
    quadrelViewGL(view, viewAsked === 'webgl') : null;
  if (!viewGL && !view.getContext('2d', { alpha: false })) {
    // A WebGL context that could not draw: a fresh canvas takes its place.
    const fresh = view.cloneNode(false);
    view.replaceWith(fresh);
    view = fresh;
  }
  const view2D = viewGL ? null : quadrelView2D(view);

  let ctx = null;
  let image = null;
  let ready = false;    // main is about to run: keys and audio may call in
  let stopped = false;  // the game has ended
  let wakeUp = null;
  let timer = 0;
  const OFFLINE_AFTER_MS = 4000;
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
    failure: null,   // the sentence shown when the game could not be loaded
  };
  module.quadrel = q;
  q.viewKind = viewGL ? 'webgl' : '2d';
  const audio = quadrelAudio(module, q, {
    isReady: function () { return ready; },
    isStopped: function () { return stopped; },
  });
  quadrelVoice(q, audio);
  const saves = quadrelSaves(module, q, GAME_DIR);
  q.listening = quadrelListening(module, q, { isReady: function () { return ready && !stopped; },
                                              wake: wakeSoon, pause: pause, view: view });
  // A set in a language the browser has no voice for: one line says so.
  q.onNoVoiceFor = function (tag) {
    q.noVoiceLine = 'This browser has no voice for ' + tag + ': the default voice speaks.';
    status.textContent = q.noVoiceLine;
  };
  // The page plays on without saves: the status line says so.
  q.onSavesOff = function (line) {
    if (ready && !stopped) status.textContent = line;
  };

  // ---- waits: the game sleeps until its time or until a key wakes it ----
  function wake() {
    clearTimeout(timer);
    if (paused) {
      heldWake = true;
      return;
    }
    const w = wakeUp;
    wakeUp = null;
    refreshOptions();
    if (w && !stopped) w();
  }
  function wakeSoon() {
    if (wakeUp) {
      clearTimeout(timer);
      timer = setTimeout(wake, 0);
    }
  }
  q.sleep = function (ms, w) {
    refreshOptions();
    wakeUp = w;
    timer = setTimeout(wake, ms);
  };

  // ---- the frame ----
  // canvas#screen holds the game's 640 x 350 frame as it is; #view shows it
  // at the page's 4:3 size in whole device pixels, as the window does: the
  // frame enlarged with nearest neighbour by the least whole numbers that
  // reach the view's size, then scaled down to it linearly (sharp bilinear),
  // so every frame pixel looks the same size, its edges stay crisp, and no
  // row or column is ever dropped (view_2d.js, view_gl.js).
  // CSS px around the picture for the focus ring; none on a touch screen,
  // where a phone's every device pixel is needed.
  let viewMargin = 3;

  // The view follows the frame once per displayed frame at most (and not
  // at all while the page is hidden): enlarging costs more than a frame.
  // Only the band of frame rows that changed is enlarged again, as the
  // window's scaler does; a new size redraws the whole view.
  // The 2-D view is desynchronized from the page's frames (view_2d.js): it
  // is drawn at once, since a frame asked for costs the browser as much
  // again as the drawing (the game presents at 60 Hz at most).
  let showPending = false;
  let bandTop = 0, bandEnd = 350;  // frame rows [top, end) not yet shown
  function showSoon(top, end) {
    bandTop = Math.min(bandTop, top);
    bandEnd = Math.max(bandEnd, end);
    if (view2D && view2D.desynchronized && !document.hidden) {
      showFrame();
      return;
    }
    if (showPending) return;
    showPending = true;
    requestAnimationFrame(function () {
      showPending = false;
      showFrame();
    });
  }
  function showFrame() {
    if (!ctx || !view.width || !view.height) return;
    const top = bandTop, end = bandEnd;
    bandTop = 350;
    bandEnd = 0;
    if (viewGL) viewGL.show(image.data, top, end);
    else view2D.show(canvas, top, end);
  }

  // The largest 4:3 picture the stage holds, in whole device pixels, placed
  // on whole device pixels.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const sw = stage.clientWidth - 2 * viewMargin, sh = stage.clientHeight - 2 * viewMargin;
    if (sw <= 0 || sh <= 0) return;
    let w = Math.floor(Math.min(sw, sh * 4 / 3) * dpr);
    let h = Math.round(w * 3 / 4);
    if (h > Math.floor(sh * dpr)) {
      h = Math.floor(sh * dpr);
      w = Math.min(Math.floor(sw * dpr), Math.round(h * 4 / 3));
    }
    w = Math.max(1, w);
    h = Math.max(1, h);
    view.style.width = w / dpr + 'px';
    view.style.height = h / dpr + 'px';
    view.style.position = 'absolute';
    view.style.left = Math.round((stage.clientWidth * dpr - w) / 2) / dpr + 'px';
    view.style.top = Math.round((stage.clientHeight * dpr - h) / 2) / dpr + 'px';
    if (view.width !== w || view.height !== h) {
      view.width = w;
      view.height = h;
    }
    bandTop = 0;
    bandEnd = 350;
    showFrame();
  }
  if (typeof ResizeObserver === 'function') new ResizeObserver(fit).observe(stage);
  window.addEventListener('resize', fit);
  fit();

  q.openCanvas = function () {
    if (!canvas) return false;
    // Read back by the tests; the page only writes it and draws from it.
    ctx = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
    if (!ctx) return false;
    image = ctx.createImageData(640, 350);
    view.hidden = false;
    if (!typingOpen()) view.focus();
    return true;
  };
  // The game's frame (640 x 350 RGBA) of which rows [top, end) changed
  // (the game says which; without them they are found here).
  q.present = function (rgba, top, end) {
    if (top === undefined) [top, end] = changedRows(rgba);
    // Only the changed rows are copied and put into the frame's canvas.
    if (end > top) {
      image.data.set(rgba.subarray(top * 640 * 4, end * 640 * 4), top * 640 * 4);
      ctx.putImageData(image, 0, 0, 0, top, 640, end - top);
    }
    if (end > top || q.frames === 0) showSoon(q.frames === 0 ? 0 : top, q.frames === 0 ? 350 : end);
    if (q.frames++ === 0) {
      q.firstFrameAt = performance.now();
      q.voiceMayLoad();
      setTimeout(keepForOffline, OFFLINE_AFTER_MS);
    }
  };
  // The rows that differ from the frame shown before (compared as whole
  // pixels where the buffer allows).
  function changedRows(rgba) {
    const words = rgba.byteOffset % 4 === 0;
    const was = words ? new Uint32Array(image.data.buffer, image.data.byteOffset, 640 * 350)
                      : image.data;
    const now = words ? new Uint32Array(rgba.buffer, rgba.byteOffset, 640 * 350) : rgba;
    const perRow = words ? 640 : 640 * 4;
    let top = 350, end = 0;
    for (let y = 0; y < 350; y++) {
      for (let i = y * perRow, e = i + perRow; i < e; i++) {
        if (was[i] !== now[i]) {
          if (top === 350) top = y;
          end = y + 1;
          break;
        }
      }
    }
    return [top, end];
  }
  q.textMode = function () {
    view.hidden = true;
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
    if (!typingOpen()) view.focus();
  }
  document.getElementById('fullscreen').addEventListener('click', function (e) {
    e.currentTarget.blur();
    toggleFullscreen();
  });

  // ---- a file the game cannot do without: a plain sentence and Retry ----
  const failure = document.getElementById('failure');
  function loadFailed(what, why) {
    if (q.failure) return;
    q.failure = 'Quadrelle could not be loaded: ' + what + ' did not arrive' +
                (why ? ' (' + why + ')' : '') + '. Check the connection, then press Retry.';
    stopped = true;
    view.hidden = true;
    status.textContent = '';
    document.getElementById('failure-text').textContent = q.failure;
    failure.hidden = false;
    document.getElementById('retry').focus();
  }
  document.getElementById('retry').addEventListener('click', function () { location.reload(); });
  function reason(e, response) {
    if (response) return response.status + ' ' + response.statusText;
    return e && e.message ? e.message : String(e);
  }

  // ---- the seed: ?seed=N as the headless driver's --seed N ----
  q.seed = function () {
    const s = params.get('seed');
    if (s === null) return null;
    if (!/^[0-9]{1,10}$/.test(s) || Number(s) > 4294967295) {
      console.warn('quadrelle: ?seed=' + s + ' is not a whole number from 0 to 4294967295; ' +
                   'the game seeds itself from the clock');
      return null;
    }
    return Number(s);
  };

  // ---- sound: audio.js ----
  function startAudio() { audio.start(); }
  window.addEventListener('pointerdown', startAudio);

  // ---- keys ----
  // A key as a keydown names it, to the game's type-ahead buffer: 0 not the
  // game's, 1 taken, 2 a break, 3 the full-screen switch, 4 a key of the
  // listening mode (listening.js).
  function sendKey(key, code, mods) {
    if (stopped || !ready) return 0;
    // Straight to the export (ccall would wait for the sleeping game).
    module.stringToUTF8(key, keyText, TEXT_BYTES);
    module.stringToUTF8(code, codeText, TEXT_BYTES);
    const r = module._web_key(keyText, codeText, mods);
    if (r !== 0) wakeSoon();
    return r;
  }
  window.addEventListener('keydown', function (e) {
    if (stopped || paused) return;
    startAudio();
    if (!ready || e.metaKey || e.isComposing) return;
    // Enter and Space on the page's own buttons are theirs.
    if ((e.key === 'Enter' || e.key === ' ') && e.target.closest &&
        e.target.closest('button, summary, a')) return;
    if (q.listening.pageKey(e)) return;
    const mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0);
    const r = sendKey(e.key, e.code, mods);
    if (r === 0) return;
    // The browser keeps F11, F12 and its Ctrl shortcuts; everything else the
    // game takes is the game's alone.
    if (!(r === 1 && (e.ctrlKey || e.key === 'F11' || e.key === 'F12'))) e.preventDefault();
    if (r === 3 && !e.repeat) toggleFullscreen();
  });

  // ---- touch: the game's keys as buttons, letters from the device's keyboard ----
  const main = document.getElementById('game');
  const pad = document.getElementById('pad');
  const typing = document.getElementById('typing');
  const voiceButton = document.getElementById('voice');
  const soundButton = document.getElementById('sound');
  const touchParam = params.get('touch');
  const touch = touchParam === '1' ||
      (touchParam !== '0' && window.matchMedia && matchMedia('(pointer: coarse)').matches);
  if (touch) {
    main.classList.add('touch');
    pad.hidden = false;
    // On a touch screen F9 and F10 sit with the other keys.
    pad.appendChild(voiceButton);
    pad.appendChild(soundButton);
    viewMargin = 0;
    fit();
  }
  // "Any key" is Esc: every "press any key" takes it, and neither the set-up
  // form nor a puzzle answer takes it as a character.
  for (const b of document.querySelectorAll('button[data-key]')) {
    b.tabIndex = -1;
    // A tap keeps the focus where it is (the device's keyboard stays open).
    b.addEventListener('pointerdown', function (e) { e.preventDefault(); });
    b.addEventListener('click', function () {
      sendKey(b.dataset.key, b.dataset.key, 0);
    });
  }
  function typingOpen() { return document.activeElement === typing; }
  function toggleTyping() {
    if (typingOpen()) {
      typing.blur();
      view.focus();
    } else {
      typing.value = '';
      typed = '';
      // The field sits at the top of the page: the picture stays in sight.
      typing.focus({ preventScroll: true });
    }
  }
  const keyboardButton = document.getElementById('keyboard');
  keyboardButton.tabIndex = -1;
  keyboardButton.addEventListener('pointerdown', function (e) { e.preventDefault(); });
  keyboardButton.addEventListener('click', toggleTyping);
  // On a touch screen a tap on the picture opens or closes the device's
  // keyboard (the tap itself leaves the focus where it is).
  view.addEventListener('pointerdown', function (e) { if (touch) e.preventDefault(); });
  view.addEventListener('click', function () { if (touch) toggleTyping(); });
  // What the device's keyboard writes into the field goes to the game as
  // keys: added characters as themselves, removed ones as Backspace (its
  // words may arrive whole, or be corrected while composed). A hardware
  // key's keydown went to the game already and writes nothing here.
  let typed = '';
  typing.addEventListener('input', function () {
    const now = typing.value;
    let same = 0;
    while (same < now.length && same < typed.length && now[same] === typed[same]) same++;
    for (let i = same; i < typed.length; i++) sendKey('Backspace', 'Backspace', 0);
    for (const c of now.slice(same)) {
      if (c === '\n') sendKey('Enter', 'Enter', 0);
      else sendKey(c, '', 0);
    }
    typed = now;
  });
  typing.addEventListener('compositionend', function () {
    typing.value = '';
    typed = '';
  });
  typing.addEventListener('keydown', function (e) {
    // Enter on the device's keyboard: the game had it (keydown above).
    if (e.key === 'Enter' && !e.isComposing) {
      typing.value = '';
      typed = '';
    }
  });

  // ---- the Voice and Sound buttons show the game's F9 and F10 switches ----
  let options = -1;
  function showOption(button, on, words) {
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
    button.querySelector('.state').textContent = words;
  }
  function refreshOptions() {
    if (!ready || stopped) return;
    const o = module._web_switches();
    if (o === options) return;
    if (options >= 0 && (o & 1) !== (options & 1)) q.voiceSwitched((o & 1) !== 0);
    options = o;
    const voiceHere = (o & 4) !== 0;
    showOption(voiceButton, o & 1, !voiceHere ? '(no voice here)' : o & 1 ? 'on' : 'off');
    voiceButton.classList.toggle('unavailable', !voiceHere);
    showOption(soundButton, o & 2, o & 2 ? 'on' : 'off');
  }

  // ---- until the first key or tap, the page says how to start the sound ----
  const hint = document.getElementById('hint');
  function firstGesture() {
    hint.hidden = true;
    window.removeEventListener('keydown', firstGesture, true);
    window.removeEventListener('pointerdown', firstGesture, true);
  }
  window.addEventListener('keydown', firstGesture, true);
  window.addEventListener('pointerdown', firstGesture, true);

  // ---- the key legend: open where there is room ----
  if (window.matchMedia && matchMedia('(min-width: 1400px) and (min-aspect-ratio: 16/10)').matches) {
    document.getElementById('legend').open = true;
  }

  // ---- sets (sets.js): loaded only when a set link, a kept set or the
  // Sets button needs them ----
  let sets = null;
  let paused = false, heldWake = false;
  // While the Sets panel is open the game sleeps on and takes no keys.
  function pause(on) {
    paused = on;
    if (!on && heldWake) {
      heldWake = false;
      wake();
    }
  }
  function loadSets() {
    if (!sets) {
      sets = new Promise(function (resolve, reject) {
        const s = document.createElement('script');
        s.src = 'sets.js';
        s.onload = function () {
          resolve(quadrelSets({ q: q, saves: saves, dataFiles: DATA_FILES, pause: pause,
                                panelRoot: stage }));
        };
        s.onerror = function () { reject(new Error('sets.js did not arrive')); };
        document.head.appendChild(s);
      });
    }
    return sets.then(function (s) { return s.loadParts().then(function () { return s; }); });
  }
  function setWanted() {
    try {
      return params.has('set') || !!localStorage.getItem('quadrelle.set');
    } catch (e) {
      return params.has('set');
    }
  }
  document.getElementById('sets-button').addEventListener('click', function () {
    loadSets().then(function (s) { s.openPanel(); }, function (e) {
      status.textContent = 'The Sets panel could not be loaded: check the connection.';
      console.warn('quadrelle: ' + e.message);
    });
  });

  // ---- the game's files: data fetched with the page (or the set's own),
  // saves in saves.js ----
  function fetchData(given) {
    return Promise.all(DATA_FILES.filter(function (name) {
      return !given.includes(name);
    }).map(function (name) {
      return fetch('data/' + name).then(function (r) {
        if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
        return r.arrayBuffer();
      }).then(function (b) {
        return [name, new Uint8Array(b)];
      }).catch(function (e) {
        // The game does not start without all its data: the page says which
        // file did not arrive.
        loadFailed('the data file data/' + name, e.message);
        return new Promise(function () {});
      });
    }));
  }
  module.preRun = [function () {
    const FS = module.FS;
    FS.mkdir(GAME_DIR);
    FS.chdir(GAME_DIR);
    module.addRunDependency('quadrel-files');
    const chosen = setWanted() ? loadSets().then(function (s) { return s.choose(params); }, function (e) {
      loadFailed('the page\'s sets, sets.js', e.message);
      return new Promise(function () {});
    }) : Promise.resolve(null);
    chosen.then(function (set) {
      q.set = set ? { key: set.key, title: set.title, language: set.language } : null;
      q.setReadAt = set ? performance.now() : null;
      if (set) saves.setKey(set.key);
      if (set) q.speakLanguage(set.language);
      const given = set ? set.files.map(function (f) { return f[0]; }) : [];
      return Promise.all([fetchData(given), saves.load(), set ? set.files : []]);
    }).then(function (got) {
      for (const f of got[0].concat(got[2])) if (f) FS.writeFile(GAME_DIR + '/' + f[0], f[1]);
      saves.place(got[1]);
      module.removeRunDependency('quadrel-files');
    });
  }];
  // The program: quadrel.js, which fetches quadrel.wasm through here so that a
  // missing or broken one is told in a sentence.
  module.instantiateWasm = function (imports, receive) {
    let response = null;
    fetch('quadrel.wasm', { credentials: 'same-origin' }).then(function (r) {
      response = r;
      if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
      const wasmType = /^application\/wasm/.test(r.headers.get('Content-Type') || '');
      if (wasmType && WebAssembly.instantiateStreaming) {
        return WebAssembly.instantiateStreaming(r, imports);
      }
      return r.arrayBuffer().then(function (b) { return WebAssembly.instantiate(b, imports); });
    }).then(function (got) {
      receive(got.instance, got.module);
    }, function (e) {
      loadFailed('the game\'s program, quadrel.wasm', reason(e, response && !response.ok ? response : null));
    });
    return {};
  };
  module.onRuntimeInitialized = function () {
    // The game's directory belongs to the player alone: no permission bits
    // (the atomic replacement's chmod sees no real umask here).
    module.FS.ignorePermissions = true;
    keyText = module._malloc(TEXT_BYTES);
    codeText = module._malloc(TEXT_BYTES);
    ready = true;
    status.textContent = q.savesOff || q.noVoiceLine || '';
  };
  module.onAbort = function (what) {
    q.lastError = String(what);
    if (q.failure) return;
    stopped = true;
    status.textContent = 'The game stopped because of an error in the page. Reload the page to play again.';
  };
  module.print = function (s) { console.log(s); };
  module.printErr = function (s) { console.error(s); };

  // Playing together (together.js): a room's stream and keys, before main.
  quadrelTogether(module, q, { wake: wakeSoon });

  const program = document.createElement('script');
  program.src = 'quadrel.js';
  program.async = true;
  program.onerror = function () { loadFailed('the game\'s program, quadrel.js', ''); };
  document.body.appendChild(program);

  // ---- offline: the service worker keeps the whole site after the first visit ----
  // Registered a while after the game shows its first frame: the worker's
  // own fetches never hold up the game's start, and a page that could not
  // load registers none.
  function keepForOffline() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js').catch(function (e) {
      console.info('quadrelle: the page will not play offline: ' + e.message);
    });
  }
  return module;
})();
