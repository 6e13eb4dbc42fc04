// A small static web server for the built site (./play web and the browser
// tests): node serve.js DIR [PORT] [HOST] [--trust-proxy]. Prints the
// address when it listens. On /relay of the same address it runs the relay
// for games played together (relay.js), when the npm package ws is there;
// --trust-proxy takes a client's address from X-Forwarded-For, for a relay
// behind a proxy.
// It sends a file's gzip copy (FILE.gz beside it, as the build writes them)
// to a browser that takes gzip, answers a repeated request for an unchanged
// file with 304 Not Modified (ETag and Last-Modified), and sends a folder
// asked for without its trailing slash to the address with one. It serves
// only files whose real path lies inside the site, and closes each file when
// its response ends, however it ends.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const stream = require('stream');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
};

function takesGzip(req) {
  return (req.headers['accept-encoding'] || '').split(',').some(function (part) {
    const [name, ...opts] = part.split(';').map(function (t) { return t.trim().toLowerCase(); });
    const q = opts.find(function (o) { return o.startsWith('q='); });
    return (name === 'gzip' || name === '*') && (!q || Number(q.slice(2)) > 0);
  });
}

// The file's gzip copy when there is one no older than the file itself.
function gzipCopy(file, stat) {
  try {
    const gz = fs.statSync(file + '.gz');
    return gz.isFile() && gz.mtimeMs >= stat.mtimeMs ? { file: file + '.gz', stat: gz } : null;
  } catch (e) {
    return null;
  }
}

// True when the request's validators say the browser has this version.
function notModified(req, etag, mtime) {
  const match = req.headers['if-none-match'];
  if (match !== undefined) {
    return match.split(',').some(function (t) {
      t = t.trim();
      return t === '*' || t === etag || t.replace(/^W\//, '') === etag.replace(/^W\//, '');
    });
  }
  const since = Date.parse(req.headers['if-modified-since'] || '');
  return !isNaN(since) && Math.floor(mtime / 1000) * 1000 <= since;
}

// The address of a folder with its trailing slash: built from the path as
// it is served (its dot segments resolved), so it is always a path on this
// site, never "//other.host/...".
function folderAddress(p, search) {
  const parts = path.posix.normalize(p).split('/').filter(function (s) { return s !== ''; });
  return '/' + parts.map(encodeURIComponent).map(function (s) { return s + '/'; }).join('') +
         search;
}

// The real path of file when it lies inside root (itself a real path): a
// symbolic link inside the site to something outside it is not served.
function realInside(root, file) {
  const real = fs.realpathSync(file);
  if (real !== root && !real.startsWith(root + path.sep)) throw new Error('outside the site');
  return real;
}

// Sends a file, closing it however the response ends: finished, failed, or
// abandoned by the client halfway.
function sendFile(file, res) {
  stream.pipeline(fs.createReadStream(file), res, function () {});
}

function answer(root, req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { Allow: 'GET, HEAD' }).end('only GET and HEAD\n');
    return;
  }
  let url, p;
  try {
    // The address as a path on this site: "//host/..." is a path too, and
    // of an absolute address only its path counts.
    let target = req.url;
    if (!target.startsWith('/')) {
      const absolute = new URL(target);
      if (absolute.protocol !== 'http:' && absolute.protocol !== 'https:') throw new Error('bad');
      target = absolute.pathname + absolute.search;
    }
    url = new URL('http://x' + target);
    p = decodeURIComponent(url.pathname);
  } catch (e) {
    res.writeHead(400).end('bad address\n');
    return;
  }
  if (p.includes('\0')) {
    res.writeHead(400).end('bad address\n');
    return;
  }
  let file = path.join(root, path.normalize(p));
  if (file !== root && !file.startsWith(root + path.sep)) {
    res.writeHead(403).end('forbidden\n');
    return;
  }
  let stat;
  try {
    file = realInside(root, file);
    stat = fs.statSync(file);
    if (stat.isDirectory()) {
      if (!p.endsWith('/')) {
        res.writeHead(301, { Location: folderAddress(p, url.search) }).end();
        return;
      }
      file = realInside(root, path.join(file, 'index.html'));
      stat = fs.statSync(file);
    } else if (p.endsWith('/')) {
      throw new Error('not a folder');
    }
    if (!stat.isFile()) throw new Error('not a file');
  } catch (e) {
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    return;
  }
  let gz = takesGzip(req) ? gzipCopy(file, stat) : null;
  if (gz) {
    try {
      gz.file = realInside(root, gz.file);
    } catch (e) {
      gz = null;
    }
  }
  const sent = gz || { file: file, stat: stat };
  const etag = '"' + sent.stat.size.toString(16) + '-' + Math.floor(stat.mtimeMs).toString(16) +
               (gz ? '-gz' : '') + '"';
  const headers = {
    'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
    'Cache-Control': 'no-cache',
    'ETag': etag,
    'Last-Modified': new Date(stat.mtimeMs).toUTCString(),
    'Vary': 'Accept-Encoding',
  };
  if (notModified(req, etag, stat.mtimeMs)) {
    res.writeHead(304, headers).end();
    return;
  }
  if (gz) headers['Content-Encoding'] = 'gzip';
  headers['Content-Length'] = sent.stat.size;
  res.writeHead(200, headers);
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  sendFile(sent.file, res);
}

// The relay on server, or null (with a note) without the npm package ws.
function attachRelay(server, options) {
  let relay;
  try {
    relay = require('./relay.js');
  } catch (e) {
    if (e.code !== 'MODULE_NOT_FOUND') throw e;
    console.error('quadrelle: no relay for games played together: ' + e.message.split('\n')[0]);
    return null;
  }
  return relay.attach(server, options);
}

// Serves root on port (0: any free one) and calls ready(server, url);
// relayOptions are the relay's (relay.js).
function serve(root, port, host, ready, relayOptions) {
  root = fs.realpathSync(path.resolve(root));
  const server = http.createServer(function (req, res) {
    try {
      answer(root, req, res);
    } catch (e) {
      // Whatever went wrong with one request, the server goes on.
      console.error('quadrelle: ' + req.method + ' ' + req.url + ': ' + e.message);
      if (!res.headersSent) res.writeHead(500).end('server error\n');
      else res.destroy();
    }
  });
  server.relay = attachRelay(server, relayOptions);
  server.listen(port, host, function () {
    ready(server, 'http://' + host + ':' + server.address().port + '/');
  });
  return server;
}

if (require.main === module) {
  const args = process.argv.slice(2);
  const trustProxy = args.includes('--trust-proxy');
  const [root, port = '8080', host = '127.0.0.1'] = args.filter(function (a) {
    return a !== '--trust-proxy';
  });
  if (!root || !fs.existsSync(path.join(root, 'index.html'))) {
    console.error('usage: node serve.js SITE_DIR [PORT] [HOST] [--trust-proxy] (SITE_DIR holds index.html)');
    process.exit(2);
  }
  const server = serve(root, Number(port), host, function (s, url) {
    console.log('Quadrelle is at ' + url + ' (Ctrl+C stops the server)');
    if (host === '0.0.0.0' || host === '::') {
      for (const a of Object.values(require('os').networkInterfaces()).flat()) {
        if (!a.internal && a.family === 'IPv4') {
          console.log('  on the local network: http://' + a.address + ':' + s.address().port + '/');
        }
      }
    }
  }, { trustProxy: trustProxy });
  server.on('error', function (e) {
    console.error('quadrelle: cannot serve on ' + host + ':' + port + ': ' + e.message);
    process.exit(1);
  });
}

module.exports = { serve };
