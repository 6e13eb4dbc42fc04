// What the relay's tests share: a relay on 127.0.0.1 (in this process, or
// serve.js as its own process as ./play web starts it) and a client that
// keeps what it is sent, to be taken in order.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const { serve } = require('../../src/platform/web/serve.js');

const SERVE_JS = path.join(__dirname, '..', '..', 'src', 'platform', 'web', 'serve.js');
let WebSocket;
try {
  WebSocket = require('ws');
} catch (e) {
  console.log('SKIPPED: the npm package ws is missing (npm ci in the test build failed)');
  process.exit(77);
}

function site() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrel-relay-site-'));
  fs.writeFileSync(path.join(root, 'index.html'), '<!DOCTYPE html><title>Quadrelle</title>\n');
  return root;
}

// serve.js in this process with the relay's options: { url, server, relay, stop }.
function startRelay(options) {
  const root = site();
  return new Promise(function (resolve) {
    const server = serve(root, 0, '127.0.0.1', function (s, url) {
      resolve({
        url: url.replace(/^http/, 'ws') + 'relay', http: url, server: s, relay: s.relay,
        stop: function () {
          return new Promise(function (done) {
            s.close(function () {
              fs.rmSync(root, { recursive: true, force: true });
              done();
            });
          });
        },
      });
    }, options);
  });
}

// serve.js as its own process, in env's folders: { url, http, child, stop };
// stderr 'pipe' keeps its standard error in child.stderr.
function startRelayProcess(root, env, cwd, stderr) {
  return new Promise(function (resolve, reject) {
    const child = spawn(process.execPath, [SERVE_JS, root, '0', '127.0.0.1'],
                        { stdio: ['ignore', 'pipe', stderr || 'inherit'], env: env, cwd: cwd });
    let out = '';
    child.stdout.on('data', function (d) {
      out += d;
      const m = out.match(/(http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) {
        resolve({
          url: m[1].replace(/^http/, 'ws') + 'relay', http: m[1], child: child,
          stop: function () {
            return new Promise(function (done) {
              child.once('exit', done);
              child.kill();
            });
          },
        });
      }
    });
    child.on('exit', function (code) { reject(new Error('serve.js exited with ' + code + ': ' + out)); });
  });
}

// A client of the relay. Every message it is sent waits in order for
// next(); binary messages come as Buffers, text ones parsed.
class Client {
  constructor(url, headers) {
    this.ws = new WebSocket(url, { headers: headers, perMessageDeflate: false });
    this.got = [];
    this.waiting = null;
    this.closed = new Promise((resolve) => {
      this.ws.on('close', (code, reason) => {
        this.code = code;
        resolve({ code: code, reason: reason.toString() });
        this.wake();
      });
    });
    this.opened = new Promise((resolve, reject) => {
      this.ws.on('open', resolve);
      this.ws.on('unexpected-response', (req, res) => reject(new Error('HTTP ' + res.statusCode)));
      this.ws.on('error', reject);
    });
    this.ws.on('message', (data, isBinary) => {
      this.got.push(isBinary ? data : JSON.parse(data.toString()));
      this.wake();
    });
  }
  wake() {
    if (this.waiting) {
      const w = this.waiting;
      this.waiting = null;
      w();
    }
  }
  // The next message that is not a "members" one (unless members is set).
  async next(what, members) {
    const deadline = Date.now() + 5000;
    for (;;) {
      while (this.got.length) {
        const m = this.got.shift();
        if (!members && m.t === 'members') continue;
        return m;
      }
      if (this.code !== undefined) throw new Error((what || 'a message') + ': closed ' + this.code);
      if (Date.now() > deadline) throw new Error((what || 'a message') + ': none came');
      await new Promise((resolve) => {
        this.waiting = resolve;
        setTimeout(resolve, deadline - Date.now() + 1);
      });
    }
  }
  // How it was closed; an error when it is still open after 5 s.
  ended() {
    return Promise.race([this.closed, new Promise((resolve, reject) => {
      setTimeout(() => reject(new Error('still open after 5 s')), 5000).unref();
    })]);
  }
  send(m) {
    this.ws.send(Buffer.isBuffer(m) ? m : JSON.stringify(m));
  }
  close() {
    this.ws.close();
    return this.closed;
  }
}

// A host with its room: { host, room, code }.
async function host(url, build) {
  const c = new Client(url);
  await c.opened;
  c.send({ t: 'create', v: 1, build: build || 'b1', set: 'classic' });
  const m = await c.next('created');
  if (m.t !== 'created') throw new Error('no room: ' + JSON.stringify(m));
  return { host: c, room: m.room, code: m.code, seatKey: m.seatKey };
}

// A client joined to room (seat: 0-3, "any", or null for a watcher), its
// "joined" message in c.joined; the kept stream and "live" still to come.
async function join(url, room, seat, extra) {
  const c = new Client(url);
  await c.opened;
  c.send(Object.assign({ t: 'join', v: 1, room: room, seat: seat, build: 'b1' }, extra));
  c.joined = await c.next('joined');
  return c;
}

// Takes what came before "live" (the kept stream) as one Buffer.
async function caughtUp(c) {
  const parts = [];
  for (;;) {
    const m = await c.next('the kept stream');
    if (Buffer.isBuffer(m)) parts.push(m);
    else if (m.t === 'live') return Buffer.concat(parts);
    else throw new Error('before live: ' + JSON.stringify(m));
  }
}

// Runs the case named by the command line's last word from cases.
function run(cases) {
  const name = process.argv[process.argv.length - 1];
  if (!cases[name]) {
    console.error('usage: node ' + path.basename(process.argv[1]) + ' CASE (' +
                  Object.keys(cases).join(', ') + ')');
    process.exit(2);
  }
  const timer = setTimeout(function () {
    console.log('FAIL ' + name + ': still running after 120 s');
    process.exit(1);
  }, 120000);
  cases[name]().then(function () {
    clearTimeout(timer);
    console.log('ok ' + name);
    process.exit(0);
  }, function (e) {
    console.log('FAIL ' + name + ': ' + (e.stack || e));
    process.exit(1);
  });
}

module.exports = { WebSocket, Client, startRelay, startRelayProcess, host, join, caughtUp, run, site };
