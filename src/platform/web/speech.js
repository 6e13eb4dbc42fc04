// The page's voice: the browser's speechSynthesis, when it has a voice.
// Loaded before page.js, which calls quadrelSpeech once.
'use strict';

function quadrelSpeech(q) {
  const VOICE_WAIT_MS = 750;
  let speech = -1;  // -1 still looking, 0 no voice, 1 a voice
  let voice = null;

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
}
