// The page's voice: its own espeak-ng (voice_worker.js), the window's voice
// and the same on every browser, or the device's voice (speech.js) when the
// player chooses it (remembered) or when the page's own cannot load (no
// Worker, no WebAssembly, a failed fetch). One line on the page says which
// voice speaks.
//
// The page's own voice speaks as the window's does: one text after the
// other, in the order the game gives them; its voice data load once the
// first frame is on screen, and texts said meanwhile wait for it. Its
// samples go to the sound's worklet (audio.js), mixed with the speaker's
// tones. When F9 turns the voice off, what it is saying stops at once and
// only the switch's own words are said. Loaded before page.js, which calls
// quadrelVoice once.
'use strict';

// q: the page's record (Module.quadrel); audio: the page's sound (audio.js).
function quadrelVoice(q, audio) {
  const LANG = 'en-US';
  const CHOICE_KEY = 'quadrelle-voice';
  // Texts said before the sound may start (before the first key or tap)
  // are said later only if they are this recent when it starts.
  const HOLD_MS = 1500;
  const SWITCH_OFF = ['voice', ' function now ', ' D activated.'];

  const device = {};
  quadrelSpeech(device);
  // The voice's speed the player chose (listening.js): words a minute for
  // the page's own voice (0 its own), a rate for the device's (1 its own).
  device.rate = function () { return q.deviceVoiceRate ? q.deviceVoiceRate() : 1; };
  const line = document.getElementById('voice-line');
  const change = document.getElementById('voice-choice');

  const params = new URLSearchParams(location.search);
  function storedChoice() {
    try {
      return localStorage.getItem(CHOICE_KEY);
    } catch (e) {
      return null;
    }
  }
  let choice = params.get('voice') || storedChoice() || 'page';
  if (choice !== 'device') choice = 'page';

  const canLoad = typeof Worker !== 'undefined' && typeof WebAssembly === 'object';
  let state = canLoad ? 'waiting' : 'failed';  // waiting, loading, ready, failed
  let why = canLoad ? '' : 'this browser runs no WebAssembly in a worker';
  let worker = null;
  let mayLoad = false;    // the first frame is on screen
  let lastId = 0;
  let cutBefore = 0;      // texts before this id are not said
  const texts = [];       // { id, text, at } not yet handed to the worker
  const backlog = [];     // samples and ends for a worklet not there yet
  const pending = new Set();  // ids handed over and not yet heard to their end
  const recent = [];      // [id, text] of the last texts, for F9

  q.voiceSaid = [];       // texts the page's own voice was given (tests)
  q.voiceEnds = 0;        // texts heard to their end
  q.voiceReadyAt = null;  // performance.now() when the page's voice was ready
  q.voiceFirstSound = []; // ms from a text given to its first samples leaving the worklet
  q.voiceWhy = function () { return why; };

  function speaking() {
    if (choice === 'page' && state !== 'failed') return 'page';
    return device.speechPresent() ? 'device' : 'none';
  }
  q.voice = speaking;

  // A set in another language than the game's own voice has (en-US alone)
  // speaks with the device's voice of that language; when the device has
  // none, its default voice speaks, or the game's own when the device has
  // no voice at all, and one line says so (q.onNoVoiceFor).
  device.onNoVoiceFor = function (tag) { if (q.onNoVoiceFor) q.onNoVoiceFor(tag); };
  q.speakLanguage = function (tag) {
    if (!tag || /^en(-|$)/i.test(tag)) return;
    if (device.speechPresent()) {
      choice = 'device';
      device.speakLanguage(tag);
    } else if (q.onNoVoiceFor) {
      q.onNoVoiceFor(tag);
    }
    showLine();
  };

  function showLine() {
    if (!line) return;
    const now = speaking();
    let words;
    if (now === 'page') {
      words = state === 'ready' ? 'Voice: espeak-ng, the game\'s own' : 'Voice: espeak-ng, the game\'s own (loading)';
    } else if (now === 'device') {
      words = choice === 'device' ? 'Voice: this device\'s own'
                                  : 'Voice: this device\'s own, as the game\'s own could not load (' + why + ')';
    } else {
      words = 'No voice: the game\'s own could not load (' + why + ') and this browser has none';
    }
    // Silenced in the page's settings (listening.js): a screen reader reads.
    if (q.voiceSilenced && q.voiceSilenced()) words = 'Voice: silenced (Settings)';
    line.textContent = words;
    if (change) {
      change.textContent = choice === 'page' ? 'Use this device\'s voice' : 'Use the game\'s own voice';
      change.hidden = choice === 'page' && !device.speechPresent();
    }
  }

  function fail(reason) {
    if (state === 'failed') return;
    state = 'failed';
    why = reason;
    console.warn('quadrelle: the game\'s own voice could not load, ' +
                 (device.speechPresent() ? 'the device\'s voice speaks: ' : 'no voice: ') + reason);
    if (worker) worker.terminate();
    worker = null;
    // What waited for this voice goes to the device's.
    for (const t of texts.splice(0)) device.speak(t.text);
    for (const id of pending) ended(id);
    backlog.length = 0;
    showLine();
  }

  function ended(id) {
    givenAt.delete(id);
    if (!pending.delete(id)) return;
    q.voiceEnds++;
  }

  function toWorklet(message, transfer) {
    if (backlog.length || !audio.voicePost(message, transfer)) backlog.push([message, transfer]);
  }

  const givenAt = new Map();  // id -> when the game gave it (page time), until heard
  function pageTime() { return performance.timeOrigin + performance.now(); }
  function heard(m) {
    if (state === 'failed') return;
    if (m.ready !== undefined) {
      state = 'ready';
      q.voiceReadyAt = performance.now();
      showLine();
      handOver();
    } else if (m.failed !== undefined) {
      fail(m.failed);
    } else if (m.pcm !== undefined) {
      if (m.id < cutBefore) return;
      toWorklet({ speech: m.pcm, id: m.id }, [m.pcm.buffer]);
    } else if (m.done !== undefined) {
      if (m.id < cutBefore) return;
      toWorklet({ speechEnd: m.done });
    }
  }

  function load() {
    if (state !== 'waiting') return;
    state = 'loading';
    try {
      worker = new Worker('voice_worker.js', { type: 'module' });
    } catch (e) {
      fail('no worker: ' + e.message);
      return;
    }
    worker.onmessage = function (ev) { heard(ev.data); };
    worker.onerror = function (ev) {
      ev.preventDefault();
      fail(ev.message || 'its worker would not start');
    };
    worker.postMessage({ open: LANG });
    showLine();
  }

  // The texts go to the worker once it is ready and the sound may start.
  function handOver() {
    if (state !== 'ready' || !audio.rate()) return;
    while (texts.length) {
      const t = texts.shift();
      if (t.id < cutBefore) continue;
      pending.add(t.id);
      worker.postMessage({ say: t.text, id: t.id, rate: audio.rate(),
                           wpm: q.voiceRate ? q.voiceRate() : 0 });
    }
  }

  // Drops the texts not yet handed over for which drop(text) is true.
  function forget(drop) {
    for (let i = texts.length - 1; i >= 0; i--) {
      if (!drop(texts[i])) continue;
      givenAt.delete(texts[i].id);
      texts.splice(i, 1);
    }
  }

  function heardFirst(id, at) {
    if (!givenAt.has(id)) return;
    if (q.voiceFirstSound.length < 1000) q.voiceFirstSound.push(at - givenAt.get(id));
    givenAt.delete(id);
  }

  audio.voiceListen(ended, function () {
    // The worklet has come: what was said long before it is not said now.
    const now = performance.now();
    forget(function (t) { return now - t.at > HOLD_MS; });
    handOver();
    const waiting = backlog.splice(0);
    for (const b of waiting) toWorklet(b[0], b[1]);
  }, heardFirst);

  q.speechPresent = function () { return canLoad || device.speechPresent(); };
  // 1 when the voice that speaks is ready, else 0.
  q.speechState = function () {
    const now = speaking();
    if (now === 'page') return state === 'ready' ? 1 : 0;
    return now === 'device' ? device.speechState() : 0;
  };
  q.speechHeld = function () { return speaking() === 'page' ? texts.length : device.speechHeld(); };
  // Texts the page's own voice has not finished (its end of speech).
  q.speechBusy = function () { return texts.length + pending.size; };

  q.speak = function (s) {
    const id = ++lastId;
    recent.push([id, s]);
    if (recent.length > SWITCH_OFF.length) recent.shift();
    if (speaking() !== 'page') {
      device.speak(s);
      return;
    }
    q.voiceSaid.push(s);
    // Before the first key or tap nothing may sound: old texts go.
    const now = performance.now();
    if (!audio.rate()) forget(function (t) { return now - t.at > HOLD_MS; });
    texts.push({ id: id, text: s, at: now });
    if (givenAt.size < 64) givenAt.set(id, pageTime());
    // A text before the first frame loads the voice, as in the window.
    if (!mayLoad) load();
    handOver();
  };

  // The game's F9 has turned the voice off: what the page's own voice is
  // saying stops, and only the switch's own words are said.
  q.voiceSwitched = function (on) {
    if (on) return;
    const own = recent.length === SWITCH_OFF.length &&
                recent.every(function (r, i) { return r[1] === SWITCH_OFF[i]; });
    cutBefore = own ? recent[0][0] : lastId + 1;
    // The device's voice goes on as it always has: speechSynthesis can only
    // cancel everything, the switch's words with it.
    if (speaking() !== 'page') return;
    forget(function (t) { return t.id < cutBefore; });
    for (let i = backlog.length - 1; i >= 0; i--) {
      const m = backlog[i][0];
      if ((m.id !== undefined ? m.id : m.speechEnd) < cutBefore) backlog.splice(i, 1);
    }
    if (worker) worker.postMessage({ cut: cutBefore });
    audio.voicePost({ speechCut: cutBefore });
    for (const id of Array.from(pending)) if (id < cutBefore) ended(id);
  };

  // The first frame is on screen: the voice may load.
  q.voiceMayLoad = function () {
    mayLoad = true;
    if (choice === 'page') load();
  };

  if (change) {
    change.addEventListener('click', function () {
      choice = choice === 'page' ? 'device' : 'page';
      try {
        localStorage.setItem(CHOICE_KEY, choice);
      } catch (e) {
        // Not remembered, still chosen.
      }
      if (choice === 'page' && mayLoad) load();
      showLine();
    });
  }
  q.showVoiceLine = showLine;
  showLine();
}
