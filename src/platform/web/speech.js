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
  // The language of the set played (a BCP 47 tag): a voice of it when the
  // browser has one, else the default voice, and q.onNoVoiceFor(tag) says so.
  let language = 'en-US';
  let toldNoVoice = false;
  let asked = false;

  let speechFailed = false;
  function say(s) {
    try {
      const u = new SpeechSynthesisUtterance(s);
      u.voice = voice;
      u.lang = voice.lang;
      // The speed the player chose (1 the voice's own).
      if (q.rate) u.rate = q.rate();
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
    const tag = language.toLowerCase().replace(/_/g, '-');
    const primary = tag.split('-')[0];
    const lang = function (v) { return String(v.lang).toLowerCase().replace(/_/g, '-'); };
    voice = voices.find(function (v) { return lang(v) === tag; }) ||
            voices.find(function (v) { return lang(v).split('-')[0] === primary; }) || null;
    if (!voice) {
      // Only a set's own language is told of; the standard set's voice is
      // chosen as ever.
      if (!toldNoVoice && asked && q.onNoVoiceFor) q.onNoVoiceFor(language);
      toldNoVoice = asked;
      voice = voices.find(function (v) { return /^en[-_]US/i.test(v.lang); }) ||
              voices.find(function (v) { return /^en/i.test(v.lang); }) || voices[0];
    }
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

  // The set's language picks the voice (before the game speaks).
  q.speakLanguage = function (tag) {
    if (!tag) return;
    language = tag;
    asked = true;
    if (present && voice) lookForVoice();
  };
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
