// The page's voice: the browser's speechSynthesis. The game learns at once
// whether the browser can speak; its texts wait for the browser's voices to
// load (they may come a moment after the page) and are dropped when none
// comes. Loaded before page.js, which calls quadrelSpeech once.
'use strict';

function quadrelSpeech(q) {
  // How long texts wait for the first voice.
  const VOICE_WAIT_MS = 750;
  const present = typeof speechSynthesis !== 'undefined' &&
                  typeof SpeechSynthesisUtterance !== 'undefined';
  let looking = present;  // no answer yet about the voices
  let voice = null;
  let waiting = [];       // texts given while looking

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
    looking = false;
    const texts = waiting;
    waiting = [];
    for (const s of texts) say(s);
  }
  if (present) {
    lookForVoice();
    if (looking) {
      speechSynthesis.addEventListener('voiceschanged', function () {
        if (!voice) lookForVoice();
      });
      setTimeout(function () {
        // No voice yet: what was said meanwhile is not said late.
        looking = false;
        waiting = [];
      }, VOICE_WAIT_MS);
    }
  }

  // Whether the browser can speak at all (the game asks once, at its start).
  q.speechPresent = function () { return present; };
  // 1 when the browser has given a voice, else 0.
  q.speechState = function () { return voice ? 1 : 0; };
  q.speak = function (s) {
    if (voice) say(s);
    else if (looking) waiting.push(s);
  };
}
