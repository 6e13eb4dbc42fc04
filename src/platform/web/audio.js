// The page's sound: the game's speaker changes go to an audio worklet
// (tone_worklet.js with quadrel-tone.wasm, the window's tone synthesis) on
// the browser's audio thread, or where the page may have no worklet to the
// same processor on the page's own thread (tone_fallback.js). The audio
// starts with the first key or tap; after a second of silence the context
// rests (suspended: no audio thread runs) until the next tone wakes it.
// Loaded before page.js, which calls quadrelAudio once.
'use strict';

// module: the emscripten module; q: the page's record (Module.quadrel);
// page: isStopped() (the game has ended).
function quadrelAudio(module, q, page) {
  let audio = null;      // the AudioContext, from the first gesture
  let node = null;       // the worklet's node, once it is loaded
  let loading = false;
  let resting = false;   // suspended by us after a spell of silence
  let gate = 0;          // the game's speaker: gate open, divisor
  let divisor = 0;
  let batch = [];        // changes not yet posted: time, gate, divisor
  let flushing = false;
  let seq = 0;           // batches posted
  // The blocks the browser asks of the worklet at a time, as a length: at
  // 'interactive' (about 10 ms) the browser's audio threads wake some 300
  // times a second while a tune plays, which cost more of a core than the
  // whole window's title; at 12 ms (Chromium makes it 640 frames, 14.5 ms
  // at 44.1 kHz) they wake half as often, and a tone still leaves the
  // worklet within 20 ms of the game's change (bench/web_bench.js).
  const BUFFER_S = 0.012;

  q.audioBlocks = 0;     // blocks made by the worklet
  q.audioPeak = 0;       // the loudest sample so far
  q.audioWakes = 0;      // times the resting sound woke for a tone
  q.toneDelays = [];     // milliseconds from a tone's gate opening to its first block
  q.speechBlocks = 0;    // blocks of the worklet that carried the page's voice
  let voiceHeard = null; // the page's voice (voice.js): told of each text's end
  let voiceReady = null; //   and of the worklet's arrival
  let voiceFirst = null; //   and of each text's first samples leaving
  q.audioState = function () { return audio ? audio.state : 'none'; };

  // The worklet's files are fetched as the page loads, not at the first
  // key: the page runs only files of the build it was loaded from, however
  // long it stays open while the site is updated.
  function fetched(file, as) {
    return fetch(file).then(function (r) {
      if (!r.ok) throw new Error(file + ': ' + r.status + ' ' + r.statusText);
      return r[as]();
    });
  }
  const toneFiles = Promise.all([fetched('quadrel-tone.wasm', 'arrayBuffer'),
                                 fetched('tone_worklet.js', 'text')]);
  toneFiles.catch(function () {});  // told when the sound starts

  function pageTime() { return performance.timeOrigin + performance.now(); }

  function warn(what) { console.warn('quadrelle: no sound: ' + what); }

  // The changes of one run of the game go together, when the game sleeps.
  function flush() {
    flushing = false;
    if (!node || page.isStopped()) return;
    seq++;
    node.port.postMessage({ changes: batch, sent: pageTime(), seq: seq, gate: gate,
                            divisor: divisor });
    batch = [];
  }

  function wake() {
    resting = false;
    q.audioWakes++;
    audio.resume().catch(function () {});
  }

  // The game's speaker has changed (web_lib.js).
  q.speaker = function (g, d) {
    gate = g;
    divisor = d;
    if (!node) return;
    batch.push(pageTime(), g, d);
    if (g && resting) wake();
    if (!flushing) {
      flushing = true;
      queueMicrotask(flush);
    }
  };

  function heard(ev) {
    const m = ev.data;
    if (m.heard !== undefined) {
      // The worklet times by the calendar clock (Date.now), the changes by
      // the page's: the difference between the two clocks comes off.
      const skew = Date.now() - pageTime();
      if (q.toneDelays.length < 1000) q.toneDelays.push(m.heard - skew);
      return;
    }
    if (m.spoken !== undefined) {
      if (voiceHeard) voiceHeard(m.spoken);
      return;
    }
    if (m.voiceHeard !== undefined) {
      // On the page's clock, as for the tones.
      if (voiceFirst) voiceFirst(m.voiceHeard, m.at - (Date.now() - pageTime()));
      return;
    }
    q.audioBlocks = m.blocks;
    q.audioPeak = m.peak;
    if (m.speechBlocks !== undefined) q.speechBlocks = m.speechBlocks;
    // Every change posted has been taken and the speaker is silent.
    if (m.rest !== undefined && m.rest === seq && !batch.length && !resting &&
        audio.state === 'running') {
      resting = true;
      audio.suspend().catch(function () {});
    }
  }

  function load() {
    loading = true;
    // Outside a secure context (plain http on the local network) there is
    // no worklet: the same processor runs on the page's thread
    // (tone_fallback.js).
    const worklet = !!audio.audioWorklet;
    q.audioPath = worklet ? 'worklet' : 'page';
    toneFiles.then(function (files) {
      if (!worklet) return Promise.all([WebAssembly.compile(files[0]), files[1]]);
      const script = URL.createObjectURL(new Blob([files[1]], { type: 'text/javascript' }));
      const added = audio.audioWorklet.addModule(script);
      added.then(function () { URL.revokeObjectURL(script); }, function () {});
      return Promise.all([WebAssembly.compile(files[0]), added]);
    }).then(function (got) {
      if (page.isStopped()) return;
      node = !worklet ? quadrelToneFallback(audio, got[0], got[1]) :
        new AudioWorkletNode(audio, 'quadrel-tone', {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
          processorOptions: { module: got[0] },
        });
      node.port.onmessage = heard;
      node.onprocessorerror = function () { console.error('quadrelle: the sound stopped with an error'); };
      node.connect(audio.destination);
      flush();
      if (voiceReady) voiceReady();
    }).catch(function (e) { warn(e.message || String(e)); });
  }

  // A key or a tap: the browser lets the page's sound start.
  function start() {
    if (page.isStopped()) return;
    if (!audio) {
      const AC = window.AudioContext || window.webkitAudioContext;
      if (!AC) return;
      try {
        audio = new AC({ latencyHint: BUFFER_S });
      } catch (e) {
        warn(e.message);
        return;
      }
    }
    if (!loading) load();
    // Held back by the browser until a gesture; a rest waits for a tone.
    if (audio.state === 'suspended' && !resting) audio.resume().catch(function () {});
  }

  return {
    start: start,
    // The page's own voice: the context's rate (0 before the first
    // gesture), a message for the worklet (false while it is not there; a
    // resting context wakes for it), and whom to tell of ends and arrival.
    rate: function () { return audio ? audio.sampleRate : 0; },
    voicePost: function (message, transfer) {
      if (!node || page.isStopped()) return false;
      if (resting) wake();
      node.port.postMessage(message, transfer || []);
      return true;
    },
    voiceListen: function (heardEnd, ready, heardFirst) {
      voiceHeard = heardEnd;
      voiceReady = ready;
      voiceFirst = heardFirst;
    },
    close: function () {
      if (audio) audio.close();
    },
  };
}
