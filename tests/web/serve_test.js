// serve.js, the site's small web server, over real HTTP: gzip copies to
// browsers that take them (never a stale one), 304 for a file the browser
// has, a folder without its slash redirected, nothing outside the site.
//
//   node serve_test.js
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { serve } = require('../../src/platform/web/serve.js');

function request(url, headers, method) {
  return new Promise(function (resolve, reject) {
    const req = http.request(url, { method: method || 'GET', headers: headers || {} }, function (res) {
      const chunks = [];
      res.on('data', function (c) { chunks.push(c); });
      res.on('end', function () {
        resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) });
      });
    });
    req.on('error', reject);
    req.end();
  });
}

(async function () {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrel-serve-'));
  const root = path.join(top, 'site');
  fs.mkdirSync(root);
  const page = Buffer.from('<!DOCTYPE html><title>Quadrelle</title>' + 'x'.repeat(2000));
  fs.writeFileSync(path.join(root, 'index.html'), page);
  fs.writeFileSync(path.join(root, 'index.html.gz'), zlib.gzipSync(page));
  fs.mkdirSync(path.join(root, 'data'));
  fs.writeFileSync(path.join(root, 'data', 'index.html'), 'data folder\n');
  const wasm = Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);
  fs.writeFileSync(path.join(root, 'quadrel.wasm'), wasm);
  // A gzip copy older than its file is not sent.
  fs.writeFileSync(path.join(root, 'page.js'), 'new();\n');
  fs.writeFileSync(path.join(root, 'page.js.gz'), zlib.gzipSync('old();\n'));
  const old = new Date(Date.now() - 60000);
  fs.utimesSync(path.join(root, 'page.js.gz'), old, old);
  fs.writeFileSync(path.join(top, 'outside.txt'), 'secret\n');

  const server = await new Promise(function (resolve) {
    const s = serve(root, 0, '127.0.0.1', function () { resolve(s); });
  });
  const base = 'http://127.0.0.1:' + server.address().port;
  let failed = 0, passed = 0;
  function check(ok, what) {
    if (ok) {
      passed++;
    } else {
      failed++;
      console.log('FAIL ' + what);
    }
  }

  try {
    const plain = await request(base + '/');
    const gz = await request(base + '/', { 'Accept-Encoding': 'gzip, deflate, br' });
    const refused = await request(base + '/', { 'Accept-Encoding': 'gzip;q=0, deflate' });
    check(plain.status === 200 && plain.body.equals(page) && !plain.headers['content-encoding'],
          'without Accept-Encoding the page is sent as it is');
    check(gz.status === 200 && gz.headers['content-encoding'] === 'gzip' &&
          zlib.gunzipSync(gz.body).equals(page) && gz.headers.vary === 'Accept-Encoding',
          'with gzip accepted, the gzip copy: ' + JSON.stringify(gz.headers));
    check(!refused.headers['content-encoding'] && refused.body.equals(page), 'gzip;q=0 gets no gzip');
    check(plain.headers.etag !== gz.headers.etag, 'the gzip copy has an ETag of its own');
    const stale = await request(base + '/page.js', { 'Accept-Encoding': 'gzip' });
    check(stale.body.toString() === 'new();\n' && !stale.headers['content-encoding'],
          'a gzip copy older than its file is not sent');
    const w = await request(base + '/quadrel.wasm');
    check(w.headers['content-type'] === 'application/wasm' && w.body.equals(wasm), '.wasm as application/wasm');

    // Validators: the same version is 304 with no body, a changed one 200.
    const cases = [
      [{ 'If-None-Match': plain.headers.etag }, 304],
      [{ 'If-None-Match': '"other", ' + plain.headers.etag }, 304],
      [{ 'If-None-Match': '"other"' }, 200],
      [{ 'If-None-Match': gz.headers.etag }, 200],  // the gzip copy's tag is not the plain file's
      [{ 'If-Modified-Since': plain.headers['last-modified'] }, 304],
      [{ 'If-Modified-Since': new Date(Date.now() - 3600e3).toUTCString() }, 200],
      [{ 'If-Modified-Since': 'not a date' }, 200],
      [{ 'If-None-Match': '"other"', 'If-Modified-Since': plain.headers['last-modified'] }, 200],
    ];
    for (const [headers, status] of cases) {
      const r = await request(base + '/index.html', headers);
      check(r.status === status && (status !== 304 || r.body.length === 0),
            JSON.stringify(headers) + ' gives ' + r.status + ', not ' + status);
    }
    const gz304 = await request(base + '/', { 'Accept-Encoding': 'gzip', 'If-None-Match': gz.headers.etag });
    check(gz304.status === 304, 'the gzip copy\'s tag gives 304 for a gzip request');

    const folder = await request(base + '/data?seed=4');
    check(folder.status === 301 && folder.headers.location === '/data/?seed=4',
          'a folder without its slash: ' + folder.status + ' ' + folder.headers.location);
    const inFolder = await request(base + '/data/');
    check(inFolder.status === 200 && inFolder.body.toString() === 'data folder\n', 'a folder\'s index.html');
    const head = await request(base + '/index.html', {}, 'HEAD');
    check(head.status === 200 && head.body.length === 0 && Number(head.headers['content-length']) === page.length,
          'HEAD: the headers without the body');
    for (const [p, statuses] of [['/nothing.js', [404]], ['/../outside.txt', [403, 404]],
                                 ['/%2e%2e/outside.txt', [403, 404]], ['/%E0%A4%A', [400]],
                                 ['/a%00b', [400]]]) {
      const r = await request(base + p);
      check(statuses.includes(r.status) && !r.body.toString().includes('secret'), p + ' gives ' + r.status);
    }
    const post = await request(base + '/', {}, 'POST');
    check(post.status === 405, 'POST gives ' + post.status);
  } finally {
    server.close();
    fs.rmSync(top, { recursive: true, force: true });
  }
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed ? 1 : 0);
})();
