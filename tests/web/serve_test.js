// serve.js, the site's small web server, over real HTTP: gzip copies to
// browsers that take them (never a stale one), 304 for a file the browser
// has, a folder without its slash redirected (only ever to this site),
// nothing outside the site, not even through a symbolic link; and, as its
// own process with 256 descriptors, no file kept open by the requests its
// clients abandon.
//
//   node serve_test.js
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { spawn } = require('child_process');
const { serve } = require('../../src/platform/web/serve.js');

const SERVE_JS = path.join(__dirname, '..', '..', 'src', 'platform', 'web', 'serve.js');

// url: an address, or [base, path] to send the path exactly as written.
function request(url, headers, method) {
  const options = { method: method || 'GET', headers: headers || {} };
  if (Array.isArray(url)) {
    const u = new URL(url[0]);
    Object.assign(options, { host: u.hostname, port: u.port, path: url[1] });
    url = undefined;
  }
  return new Promise(function (resolve, reject) {
    const req = (url ? http.request.bind(http, url) : http.request)(options, function (res) {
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

// A request abandoned by its client: at once after sending it, or (after)
// once the response has begun.
function abandon(url, after) {
  return new Promise(function (resolve) {
    const req = http.get(url, function (res) {
      if (after) req.destroy();
      res.resume();
    });
    req.on('error', function () {});
    req.on('close', resolve);
    if (!after) {
      req.on('socket', function (s) {
        s.on('connect', function () { setTimeout(function () { req.destroy(); }, 1); });
      });
    }
  });
}

function openFiles(pid) {
  return fs.readdirSync('/proc/' + pid + '/fd').length;
}

// serve.js as ./play web starts it, limited to 256 descriptors: resolves
// with the child and its address.
function startServer(root) {
  return new Promise(function (resolve, reject) {
    const child = spawn('sh', ['-c', 'ulimit -n 256 && exec "$0" "$@"', process.execPath, SERVE_JS,
                               root, '0', '127.0.0.1'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', function (d) {
      out += d;
      const m = out.match(/(http:\/\/127\.0\.0\.1:\d+)\//);
      if (m) resolve({ child, base: m[1] });
    });
    child.on('exit', function (code) { reject(new Error('serve.js exited with ' + code + ': ' + out)); });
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
  fs.writeFileSync(path.join(top, 'outside.js.gz'), zlib.gzipSync('secret();\n'));
  // Symbolic links: out of the site (a file, a folder, a gzip copy), and
  // one within it, which is served.
  fs.symlinkSync(path.join(top, 'outside.txt'), path.join(root, 'link.txt'));
  fs.symlinkSync(top, path.join(root, 'up'));
  fs.writeFileSync(path.join(root, 'tune.js'), 'tune();\n');
  fs.symlinkSync(path.join(top, 'outside.js.gz'), path.join(root, 'tune.js.gz'));
  fs.symlinkSync('index.html', path.join(root, 'alias.html'));
  fs.writeFileSync(path.join(root, 'big.bin'), Buffer.alloc(8 << 20, 7));
  fs.symlinkSync(root, path.join(top, 'site-link'));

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
    for (const [p, statuses] of [['/nothing.js', [404]], ['/index.html/', [404]],
                                 ['/../outside.txt', [403, 404]],
                                 ['/%2e%2e/outside.txt', [403, 404]], ['/%E0%A4%A', [400]],
                                 ['/a%00b', [400]]]) {
      const r = await request(base + p);
      check(statuses.includes(r.status) && !r.body.toString().includes('secret'), p + ' gives ' + r.status);
    }
    // An absolute address is its path on this site.
    const absolute = await request([base, 'http://evil.example/']);
    check(absolute.status === 200 && absolute.body.equals(page), 'an absolute address gives ' + absolute.status);
    const absData = await request([base, 'http://evil.example/data']);
    check(absData.status === 301 && absData.headers.location === '/data/',
          'an absolute address of a folder redirects to ' + absData.headers.location);
    const other = await request([base, 'mailto:x@evil.example']);
    check(other.status === 400, 'an address that is no path gives ' + other.status);
    const post = await request(base + '/', {}, 'POST');
    check(post.status === 405, 'POST gives ' + post.status);

    // Through a symbolic link: only what really lies inside the site.
    for (const p of ['/link.txt', '/up/outside.txt']) {
      const r = await request(base + p);
      check(r.status === 404 && !r.body.toString().includes('secret'), p + ' gives ' + r.status);
    }
    const tune = await request(base + '/tune.js', { 'Accept-Encoding': 'gzip' });
    check(tune.status === 200 && !tune.headers['content-encoding'] &&
          tune.body.toString() === 'tune();\n', 'a gzip copy linked from outside the site is sent: ' + JSON.stringify(tune.headers));
    const alias = await request(base + '/alias.html');
    check(alias.status === 200 && alias.body.equals(page), 'a link within the site gives ' + alias.status);

    // A folder's redirect is to a path on this site, however the address
    // is written.
    for (const [p, want] of [['/.//evil.example/..%2Fdata', '/data/'],
                             ['//evil.example/%2e%2e/data?x=1', '/data/?x=1'],
                             ['/%5Cevil.example/..%2Fdata', '/data/'],
                             ['/./data', '/data/'], ['/%2F%2Fevil.example%2F..%2Fdata', '/data/']]) {
      const r = await request([base, p]);
      check(r.status === 301 && r.headers.location === want,
            p + ' redirects to ' + r.status + ' ' + r.headers.location + ', not ' + want);
    }
  } finally {
    server.close();
  }

  // The server as its own process, with 256 descriptors, started on the
  // site through a link to it: 300 requests its clients abandon leave no
  // file open, and it answers on.
  let child = null;
  try {
    const started = await startServer(path.join(top, 'site-link'));
    child = started.child;
    const first = await request(started.base + '/index.html');
    check(first.status === 200 && first.body.equals(page), 'the server started on a linked site');
    const before = openFiles(child.pid);
    for (let i = 0; i < 300; i += 20) {
      const batch = [];
      for (let j = i; j < i + 20; j++) {
        batch.push(abandon(started.base + (j % 2 ? '/index.html' : '/big.bin'), j % 4 < 2));
      }
      await Promise.all(batch);
    }
    let open = 0;
    for (let i = 0; i < 50; i++) {
      open = openFiles(child.pid);
      if (open <= before + 4) break;
      await new Promise(function (ok) { setTimeout(ok, 100); });
    }
    check(open <= before + 4, '300 abandoned requests left ' + (open - before) + ' files open');
    const after = await request(started.base + '/index.html').catch(function (e) {
      return { status: e.message };
    });
    check(after.status === 200 && after.body.equals(page),
          'after 300 abandoned requests the page gives ' + after.status);
  } catch (e) {
    check(false, e.message);
  } finally {
    if (child) child.kill();
    fs.rmSync(top, { recursive: true, force: true });
  }
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed ? 1 : 0);
})();
