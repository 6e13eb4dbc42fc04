// The page's own voice makes the approved phonemes of every spoken form in
// tests/content/spoken_forms.txt, as the window's espeak-ng does
// (content_spoken_test): the site's voice (voice_worker.js with the en-US
// data the build put into voice/) run in Node.
//
//   node phonemes_test.js --site DIR --table FILE
//
// Exits 77 (skipped) when the site or its voice is not built.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { parseArgs, skip } = require('./browser.js');

// The table: "say:" with a spoken form, then "is:" with its phonemes.
function readTable(file) {
  const pairs = [];
  let said = null, at = 0;
  fs.readFileSync(file, 'utf8').split('\n').forEach(function (line, i) {
    const t = line.trim();
    if (t.startsWith('say: ')) {
      said = line.slice(line.indexOf('say: ') + 5);
      at = i + 1;
    } else if (t.startsWith('is: ') && said !== null) {
      pairs.push({ said: said, is: line.slice(line.indexOf('is: ') + 4), line: at });
      said = null;
    }
  });
  return pairs;
}

async function main() {
  const args = parseArgs(process.argv);
  const voiceDir = path.join(args.site || '', 'voice');
  if (!args.site || !fs.existsSync(path.join(voiceDir, 'en-US.data'))) {
    skip('the site has no voice of its own (' + voiceDir + '): src/platform/web/build.sh');
  }
  // The worker's source is a module; Node takes it as one under .mjs.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrel-voice-'));
  const worker = path.join(dir, 'voice_worker.mjs');
  fs.copyFileSync(path.join(args.site, 'voice_worker.js'), worker);
  const { openVoice } = await import(pathToFileURL(worker).href);
  const voice = await openVoice(function (file) {
    const b = fs.readFileSync(path.join(voiceDir, file));
    return Promise.resolve(b.buffer.slice(b.byteOffset, b.byteOffset + b.length));
  }, 'en-US', pathToFileURL(path.join(voiceDir, 'espeak-ng.js')).href);
  fs.rmSync(dir, { recursive: true, force: true });

  const table = readTable(args.table);
  const faults = [];
  if (table.length < 100) faults.push('the table holds only ' + table.length + ' spoken forms');
  for (const p of table) {
    const got = voice.phonemes(p.said);
    if (got !== p.is) {
      faults.push('spoken_forms.txt:' + p.line + ': \'' + p.said + '\'\n  table: ' + p.is +
                  '\n  page:  ' + got);
    }
  }
  // The phonemes do not depend on what was said before.
  const first = voice.phonemes('Yohanness Kepler');
  voice.phonemes('What is the S. I. unit of force? Three, four; five.');
  if (voice.phonemes('Yohanness Kepler') !== first || !first) faults.push('the phonemes depend on what came before');
  // And the voice makes sound of them.
  let samples = 0;
  voice.say('Which planet is the largest?', function (wav) { samples += wav.length; return false; });
  if (samples < voice.rate / 2) faults.push('the voice said a question in ' + samples + ' samples');
  // A name given as its phonemes is said as them: about as long as the name
  // spelt out, not its brackets and codes read as text (three times as long).
  function length(text) {
    let n = 0;
    voice.say(text, function (wav) { n += wav.length; return false; });
    return n;
  }
  const spelt = length('Paskahl.');
  const given = length('[[pa#sk\'A:l]].');
  if (!(given > spelt / 2 && given < spelt * 1.5)) {
    faults.push('[[pa#sk\'A:l]] took ' + given + ' samples, Paskahl ' + spelt + ': the phonemes were read as text');
  }

  if (faults.length) {
    console.log('FAIL the page\'s voice says ' + faults.length + ' spoken forms otherwise:\n' + faults.join('\n'));
    process.exit(1);
  }
  console.log('PASS ' + table.length + ' spoken forms make their approved phonemes in the page\'s voice');
}

main().catch(function (e) {
  console.log('FAIL ' + (e.stack || e));
  process.exit(1);
});
