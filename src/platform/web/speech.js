// The device's voice: the browser's speechSynthesis (voice.js chooses between
// it and the page's own). The game learns at once
// whether the browser can speak; its texts wait for the browser's voices to
// load (they may come a moment after the page, or never). Loaded before
// voice.js, which calls quadrelSpeech once.
'use strict';

function quadrelSpeech(q) {
  // A text said while the voices load is said when they come, if it is
  // no older than this; older ones are dropped.
  const VOICE_WAIT_MS = 750;
  const HELD_MAX = 16;
  const present = typeof speechSynthesis !== 'undefined' &&
                  typeof SpeechSynthesisUtterance !== 'undefined';
  let voice = null;
  let held = [];  // [text, when] said before a voice came

  let speechFailed = false;
  function say(s) {
    try {
      const u = new SpeechSynthesisUtterance(s);
      u.voice = voice;
      u.lang = voice.lang;
      speechSynthesis.speak(u);
    } catch (e) {
      // A voice that fails is no reason to stop the game.
      if (!speechFailed) console.warn('quadrelle: speech failed: ' + e.message);
      speechFailed = true;
    }
  }

  function lookForVoice() {
    const voices = speechSynthesis.getVoices();
    if (!voices.length) return;
    voice = voices.find(function (v) { return /^en[-_]US/i.test(v.lang); }) ||
            voices.find(function (v) { return /^en/i.test(v.lang); }) || voices[0];
    const now = performance.now();
    const texts = held;
    held = [];
    for (const h of texts) if (now - h[1] <= VOICE_WAIT_MS) say(h[0]);
  }
  if (present) {
    lookForVoice();
    if (!voice) {
      speechSynthesis.addEventListener('voiceschanged', function () {
        if (!voice) lookForVoice();
      });
    }
  }

  // Whether the browser can speak at all (the game asks once, at its start).
  q.speechPresent = function () { return present; };
  // 1 when the browser has given a voice, else 0.
  q.speechState = function () { return voice ? 1 : 0; };
  // Texts waiting for a voice (tests).
  q.speechHeld = function () { return held.length; };
  q.speak = function (s) {
    if (voice) {
      say(s);
      return;
    }
    if (held.length === HELD_MAX) held.shift();
    held.push([s, performance.now()]);
  };
}
