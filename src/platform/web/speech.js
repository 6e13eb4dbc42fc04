// The device's voice: the browser's speechSynthesis (voice.js chooses between
// it and the page's own). The game learns at once
// whether the browser can speak; its texts wait for the browser's voices to
// load (they may come a moment after the page, or never). Loaded before
// voice.js, which calls quadrelSpeech once.
'use strict';

// A spoken form may give a name as espeak-ng's phonemes, [[...]] (a name no
// spelling makes espeak-ng stress right). The device's voice would read the
// brackets and codes aloud, so each [[...]] becomes a plain spelling of its
// phonemes for it: "Blaise [[pa#sk'A:l]]" is said "Blaise paskahl".
const QUADREL_PHONEME_LETTERS = [
  ['aI@', 'ire'], ['aU@', 'our'], ['tS', 'ch'], ['dZ', 'j'], ['@L', 'ul'],
  ['A@', 'ar'], ['O@', 'or'], ['o@', 'or'], ['e@', 'air'], ['i@', 'eer'], ['U@', 'oor'],
  ['3:', 'er'], ['A:', 'ah'], ['O:', 'aw'], ['i:', 'ee'], ['u:', 'oo'], ['oU', 'oh'],
  ['eI', 'ay'], ['aI', 'igh'], ['aU', 'ow'], ['OI', 'oy'], ['aa', 'a'],
  ['3', 'er'], ['@', 'uh'], ['a', 'a'], ['A', 'ah'], ['E', 'e'], ['e', 'e'], ['I', 'i'],
  ['i', 'ee'], ['0', 'o'], ['O', 'aw'], ['o', 'o'], ['V', 'u'], ['U', 'oo'], ['u', 'oo'],
  ['S', 'sh'], ['Z', 'zh'], ['T', 'th'], ['D', 'th'], ['N', 'ng'], ['j', 'y'], ['x', 'kh'],
  ['C', 'h'], ['Q', 'o'], ['Y', 'u'], ['W', 'u'], ['R', 'r'], ['B', 'b'],
];

function quadrelPhonemesSpelt(phonemes) {
  return phonemes.trim().split(/\s+/).map(function (word) {
    let out = '';
    let at = 0;
    while (at < word.length) {
      const pair = QUADREL_PHONEME_LETTERS.find(function (p) { return word.startsWith(p[0], at); });
      if (pair) {
        out += pair[1];
        at += pair[0].length;
      } else {
        // Consonants are their own letters; stress, length and variant marks go.
        const c = word[at++];
        if (/[a-z]/.test(c)) out += c;
      }
    }
    // "igh" reads as the vowel of "high" inside a word, "eye" at its start.
    return out.replace(/^igh/, 'eye');
  }).filter(function (w) { return w !== ''; }).join(' ');
}

function quadrelPlainSpeech(text) {
  return String(text).replace(/\[\[([\s\S]*?)(?:\]\]|$)/g, function (all, phonemes) {
    return quadrelPhonemesSpelt(phonemes);
  });
}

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
  q.speak = function (text) {
    const s = quadrelPlainSpeech(text);
    if (voice) {
      say(s);
      return;
    }
    if (held.length === HELD_MAX) held.shift();
    held.push([s, performance.now()]);
  };
}
