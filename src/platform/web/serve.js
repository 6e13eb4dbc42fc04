// A small static web server for the built site (./play web and the browser
// tests): node serve.js DIR [PORT] [HOST]. Prints the address when it listens.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
};

// Serves root on port (0: any free one) and calls ready(server, url).
function serve(root, port, host, ready) {
  root = path.resolve(root);
  const server = http.createServer(function (req, res) {
    let p;
    try {
      p = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch (e) {
      res.writeHead(400).end('bad address\n');
      return;
    }
    if (p.endsWith('/')) p += 'index.html';
    const file = path.join(root, path.normalize(p));
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end('forbidden\n');
      return;
    }
    fs.readFile(file, function (err, data) {
      if (err) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      res.end(data);
    });
  });
  server.listen(port, host, function () {
    ready(server, 'http://' + host + ':' + server.address().port + '/');
  });
  return server;
}

if (require.main === module) {
  const [root, port = '8080', host = '127.0.0.1'] = process.argv.slice(2);
  if (!root || !fs.existsSync(path.join(root, 'index.html'))) {
    console.error('usage: node serve.js SITE_DIR [PORT] [HOST] (SITE_DIR holds index.html)');
    process.exit(2);
  }
  const server = serve(root, Number(port), host, function (s, url) {
    console.log('Quadrelle is at ' + url + ' (Ctrl+C stops the server)');
  });
  server.on('error', function (e) {
    console.error('quadrel: cannot serve on ' + host + ':' + port + ': ' + e.message);
    process.exit(1);
  });
}

module.exports = { serve };
