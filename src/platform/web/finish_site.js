// Finishes the built web site: writes the build's id into together.js, then
// its service worker (sw.js from the one in the sources, with this build's
// version and every file of the site with its SHA-256), then a gzip copy
// beside each file that compresses (serve.js sends it to browsers that take
// gzip).
//
//   node finish_site.js SITE_DIR SW_SOURCE
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [site, swSource] = process.argv.slice(2);
if (!site || !swSource) {
  console.error('usage: node finish_site.js SITE_DIR SW_SOURCE');
  process.exit(2);
}

// The site's files, as paths relative to it with '/', sorted.
function walk(dir, prefix, out) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const rel = prefix + e.name;
    if (e.isDirectory()) walk(path.join(dir, e.name), rel + '/', out);
    else if (e.isFile()) out.push(rel);
  }
  return out;
}

function sha256(data) { return crypto.createHash('sha256').update(data).digest('hex'); }

try {
  // The build's id in together.js: its game, quadrel.wasm (devices play
  // together only with the same one).
  const together = path.join(site, 'together.js');
  if (fs.existsSync(together)) {
    const id = sha256(fs.readFileSync(path.join(site, 'quadrel.wasm'))).slice(0, 16);
    const js = fs.readFileSync(together, 'utf8');
    const line = /^const QUADREL_BUILD = .*$/m;
    if (!line.test(js)) throw new Error('together.js has no "const QUADREL_BUILD = ..." line to fill in');
    fs.writeFileSync(together, js.replace(line, 'const QUADREL_BUILD = \'' + id + '\';'));
  }
  const files = walk(site, '', []).filter(function (f) {
    return f !== 'sw.js' && !f.endsWith('.gz');
  }).sort();
  const listed = files.map(function (f) { return [f, sha256(fs.readFileSync(path.join(site, f)))]; });
  const version = sha256(listed.map(function (l) { return l[0] + ' ' + l[1] + '\n'; }).join('')).slice(0, 16);
  const source = fs.readFileSync(swSource, 'utf8');
  const marker = /^const BUILD = .*$/m;
  if (!marker.test(source)) throw new Error(swSource + ' has no "const BUILD = ..." line to fill in');
  const sw = source.replace(marker, function () {
    return 'const BUILD = ' + JSON.stringify({ version: version, files: listed }) + ';';
  });
  fs.writeFileSync(path.join(site, 'sw.js'), sw);

  // gzip copies: written every time, so a copy is never older than its file.
  const all = walk(site, '', []);
  for (const f of all) {
    const file = path.join(site, f);
    if (f.endsWith('.gz')) {
      if (!fs.existsSync(file.slice(0, -3))) fs.rmSync(file);
      continue;
    }
    const raw = fs.readFileSync(file);
    const gz = zlib.gzipSync(raw, { level: 9 });
    if (gz.length < raw.length * 0.9) fs.writeFileSync(file + '.gz', gz);
    else fs.rmSync(file + '.gz', { force: true });
  }
  console.log('site ' + version + ': ' + files.length + ' files');
} catch (e) {
  console.error('finish_site.js: ' + e.message);
  process.exit(1);
}
