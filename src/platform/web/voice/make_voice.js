// Puts the page's voice into the built site: espeak-ng for the browser (the
// npm package's espeak-ng.js, unchanged, with its licence) and, of the
// package's data for every language, only what one voice needs: its
// dictionary, the phoneme tables and the intonations. The data go into
// voice/LANG.data with voice/LANG.json, which says where each file stood in
// the package's own data file (voice_worker.js puts them back there).
//
//   node make_voice.js PACKAGE_DIR SITE_DIR [LANG]     (LANG: en-US)
'use strict';
const fs = require('fs');
const path = require('path');

// What each voice needs besides the tables every voice shares.
const VOICES = {
  'en-US': { dict: 'en_dict', lang: 'lang/gmw/en-US' },
};
const SHARED = ['phontab', 'phonindex', 'phondata', 'intonations'];
const DATA_DIR = '/usr/share/espeak-ng-data/';

const [pkg, site, lang = 'en-US'] = process.argv.slice(2);
if (!pkg || !site || !VOICES[lang]) {
  console.error('usage: node make_voice.js PACKAGE_DIR SITE_DIR [' + Object.keys(VOICES).join('|') + ']');
  process.exit(2);
}

try {
  const js = fs.readFileSync(path.join(pkg, 'espeak-ng.js'), 'utf8');
  const size = js.match(/remote_package_size:(\d+)/);
  if (!size) throw new Error('espeak-ng.js names no size of its data file');
  const listed = new Map();
  for (const m of js.matchAll(/\{filename:"([^"]*)",start:(\d+),end:(\d+)\}/g)) {
    listed.set(m[1], { at: Number(m[2]), end: Number(m[3]) });
  }
  const data = fs.readFileSync(path.join(pkg, 'espeak-ng.data'));
  if (data.length !== Number(size[1])) throw new Error('espeak-ng.data is not the size espeak-ng.js expects');
  const wanted = SHARED.concat([VOICES[lang].dict, VOICES[lang].lang]);
  const files = [];
  const parts = [];
  let length = 0;
  for (const name of wanted) {
    const f = listed.get(DATA_DIR + name);
    if (!f) throw new Error('the package has no ' + name);
    files.push({ name: name, at: f.at, length: f.end - f.at });
    parts.push(data.subarray(f.at, f.end));
    length += f.end - f.at;
  }
  const out = path.join(site, 'voice');
  fs.mkdirSync(out, { recursive: true });
  fs.writeFileSync(path.join(out, lang + '.data'), Buffer.concat(parts, length));
  fs.writeFileSync(path.join(out, lang + '.json'),
                   JSON.stringify({ packageSize: Number(size[1]), files: files }) + '\n');
  fs.copyFileSync(path.join(pkg, 'espeak-ng.js'), path.join(out, 'espeak-ng.js'));
  fs.copyFileSync(path.join(pkg, 'COPYING'), path.join(out, 'COPYING'));
  console.log('voice ' + lang + ': ' + length + ' bytes of data');
} catch (e) {
  console.error('make_voice.js: ' + e.message);
  process.exit(1);
}
