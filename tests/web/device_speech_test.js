// The device's voice (speech.js) never reads a name given as espeak-ng's
// phonemes, [[...]], aloud as brackets and codes: it says a plain spelling
// of the phonemes instead, and every other text as it is.
//
//   node device_speech_test.js --questions data/questions.txt
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const SOURCE = path.join(__dirname, '../../src/platform/web/speech.js');

// speech.js in a page of its own, with a recording stand-in for the
// browser's speechSynthesis that has one en-US voice (from the start, or
// once voicesCome() is called).
function page(later) {
  const said = [];
  const voices = [{ lang: 'en-US', name: 'test' }];
  let have = !later;
  let changed = null;
  const context = {
    performance: { now: function () { return 0; } },
    console: console,
    SpeechSynthesisUtterance: function (text) { this.text = text; },
    speechSynthesis: {
      getVoices: function () { return have ? voices : []; },
      speak: function (u) { said.push(u.text); },
      addEventListener: function (name, f) { if (name === 'voiceschanged') changed = f; },
    },
  };
  vm.createContext(context);
  vm.runInContext(fs.readFileSync(SOURCE, 'utf8'), context);
  const q = {};
  context.quadrelSpeech(q);
  function voicesCome() {
    have = true;
    if (changed) changed();
  }
  return { q: q, said: said, plain: context.quadrelPlainSpeech, voicesCome: voicesCome };
}

const CASES = [
  // [what the game says, what the device's voice is given]
  ['Which planet is the largest?', 'Which planet is the largest?'],
  ['Blaise [[pa#sk\'A:l]]', 'Blaise paskahl'],
  ['Who painted [[g3n\'i:k@]]?', 'Who painted gerneekuh?'],
  ['[[m,End@l\'eIEf]] made the table', 'menduhlayef made the table'],
  ['[[tS,i:tS\'En]] [[i:ts\'A:]]', 'cheechen eetsah'],
  ['Marc [[S@g\'A:l]] and [[h,oUku:s\'aI]]', 'Marc shuhgahl and hohkoosigh'],
  ['[[g\'u:r,u: gr\'VnT]]', 'gooroo grunth'],
  ['[[aI\'apIt#@s]] and [[haIr\'0nIm@s]]', 'eyeapituhs and highronimuhs'],
  // A bracket left open is phonemes to the end, as espeak-ng reads it.
  ['Say [[d\'i:z@L', 'Say deezul'],
  ['Brackets [x] and ]] alone', 'Brackets [x] and ]] alone'],
  ['[[]]', ''],
];

function main() {
  const args = {};
  for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
  const faults = [];

  // Through q.speak, as the page calls it.
  for (const [text, expected] of CASES) {
    const p = page();
    p.q.speak(text);
    if (p.said.length !== 1 || p.said[0] !== expected) {
      faults.push(JSON.stringify(text) + ': the device said ' + JSON.stringify(p.said) +
                  ', not ' + JSON.stringify(expected));
    }
  }
  // A text held while the voices load is spelt too.
  {
    const p = page(true);
    p.q.speak('Blaise [[pa#sk\'A:l]]');
    p.voicesCome();
    if (p.said.length !== 1 || p.said[0] !== 'Blaise paskahl') {
      faults.push('a text held for the voices was said as ' + JSON.stringify(p.said));
    }
  }

  // Every name the set gives as phonemes comes out as plain letters.
  const questions = args.questions || path.join(__dirname, '../../data/questions.txt');
  const plain = page().plain;
  let given = 0;
  fs.readFileSync(questions, 'utf8').split('\n').forEach(function (line, i) {
    if (!line.startsWith('say: ') || line.indexOf('[[') < 0) return;
    for (const m of line.matchAll(/\[\[([^\]]*)\]\]/g)) {
      given++;
      const spelt = plain(m[0]);
      if (!/^[a-z]+( [a-z]+)*$/.test(spelt)) {
        faults.push(path.basename(questions) + ':' + (i + 1) + ': ' + m[0] + ' is spelt ' +
                    JSON.stringify(spelt) + ' for the device\'s voice');
      }
    }
  });
  if (!given) faults.push(questions + ' gives no name as phonemes: nothing to check there');

  if (faults.length) {
    console.log('FAIL\n' + faults.join('\n'));
    process.exit(1);
  }
  console.log('PASS ' + CASES.length + ' texts and ' + given +
              ' names given as phonemes reach the device\'s voice as plain words');
}

main();
