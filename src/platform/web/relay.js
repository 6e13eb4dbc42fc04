// The relay: passes one game's stream from its host to its guests and
// watchers, and the guests' keys to the host, over WebSockets (npm `ws`) on
// one path of the site's own server. It only passes messages on: it runs no
// game, keeps each room's stream in memory for the room's life (bounded) and
// writes nothing to disk. Every connection is held to a size limit on each
// message and a rate limit; each address to a number of connections and of
// failed joins. The messages are in docs/stream-format.md; the rooms in
// relay_rooms.js.
'use strict';
const { WebSocketServer } = require('ws');
const { Rooms } = require('./relay_rooms.js');

const VERSION = 1;

const DEFAULTS = {
  path: '/relay',
  maxMessage: 64 * 1024,          // bytes of one message, either kind
  maxSeats: 4,
  maxWatchers: 8,
  maxRooms: 500,
  maxRoomStream: 32 << 20,        // bytes of stream kept for one room
  maxKeptTotal: 512 << 20,        // bytes of stream kept over all rooms
  maxConnections: 4000,
  maxPerAddress: 32,              // connections open from one address
  failedJoinsPerMinute: 20,       // wrong room codes from one address
  messagesPerSecond: 200,         // per connection, with a burst of twice that
  bytesPerSecond: 2 << 20,        // per connection, with a burst of twice that
  helloWithin: 10000,             // ms for a new connection to create or join
  heartbeat: 30000,               // ms between pings; one missed drops it
  maxBuffered: 8 << 20,           // bytes waiting for a slow reader
  trustProxy: false,              // take the address from X-Forwarded-For
};

// A token bucket: rate a second, holding twice that.
function bucket(rate) {
  return { rate: rate, tokens: 2 * rate, at: Date.now() };
}
function take(b, n) {
  const now = Date.now();
  b.tokens = Math.min(2 * b.rate, b.tokens + (now - b.at) * b.rate / 1000);
  b.at = now;
  b.tokens -= n;
  return b.tokens >= 0;
}

function text(v, max) {
  return typeof v === 'string' && v.length <= max && !/[\0-\x1f]/.test(v);
}

// A set's language: a BCP 47 tag ("de", "pt-BR", "sr-Latn-RS").
function language(v) {
  return typeof v === 'string' && v.length <= 35 && /^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$/.test(v);
}

// The message a client sent, checked: null when it is not one of ours.
function parse(data, isBinary) {
  if (isBinary) return { t: 'chunk', data: data };
  let m;
  try {
    m = JSON.parse(data.toString('utf8'));
  } catch (e) {
    return null;
  }
  if (m === null || typeof m !== 'object' || Array.isArray(m)) return null;
  switch (m.t) {
    case 'create':
      return Number.isInteger(m.v) && text(m.build, 64) && text(m.set || '', 128) &&
             (m.lang === undefined || language(m.lang)) ? m : null;
    case 'join':
      if (!Number.isInteger(m.v) || !text(m.room, 64) || !text(m.build, 64)) return null;
      if (!(m.seat === null || m.seat === undefined || m.seat === 'any' ||
            (Number.isInteger(m.seat) && m.seat >= 0 && m.seat <= 3))) return null;
      if (m.seatKey !== undefined && !text(m.seatKey, 64)) return null;
      if (m.seat === undefined) m.seat = null;
      return m;
    case 'key':
      return Array.isArray(m.bytes) && m.bytes.length >= 1 && m.bytes.length <= 2 &&
             m.bytes.every(function (b) { return Number.isInteger(b) && b >= 0 && b <= 255; })
                 ? m : null;
    case 'hash':
      return Number.isInteger(m.turn) && m.turn >= 0 && m.turn <= 1e9 &&
             typeof m.hash === 'string' && /^[0-9a-f]{1,64}$/.test(m.hash) ? m : null;
    case 'end':
      return m;
    default:
      return null;
  }
}

function refuse(conn, why, extra) {
  conn.ws.send(JSON.stringify(Object.assign({ t: 'refused', v: VERSION, why: why }, extra)));
  conn.ws.close(4000, why);
}

// A relay on its own: call upgrade(req, socket, head) for each HTTP upgrade
// (attach does it for an http.Server), close() to end every room.
function createRelay(options) {
  const limits = Object.assign({}, DEFAULTS, options);
  const rooms = new Rooms(limits);
  const wss = new WebSocketServer({
    noServer: true, maxPayload: limits.maxMessage, perMessageDeflate: false,
    clientTracking: false,
  });
  const conns = new Set();
  const addresses = new Map();  // address -> { open, failed: [times] }
  let sockets = 0;

  function addressOf(req) {
    if (limits.trustProxy) {
      const forwarded = String(req.headers['x-forwarded-for'] || '').split(',').pop().trim();
      if (forwarded) return forwarded;
    }
    return req.socket.remoteAddress || '?';
  }
  function entry(address) {
    let e = addresses.get(address);
    if (!e) addresses.set(address, e = { open: 0, failed: [] });
    return e;
  }
  function recentFailures(e) {
    const since = Date.now() - 60000;
    while (e.failed.length && e.failed[0] < since) e.failed.shift();
    return e.failed.length;
  }
  function forget(address) {
    const e = addresses.get(address);
    if (e && e.open === 0 && recentFailures(e) === 0) addresses.delete(address);
  }

  function hello(conn, m) {
    clearTimeout(conn.helloTimer);
    if (m.v !== VERSION) return refuse(conn, 'version', { version: VERSION });
    if (m.t === 'create') {
      if (rooms.byId.size >= limits.maxRooms) return refuse(conn, 'rooms-full');
      rooms.create(conn, m.build, m.set || '', m.lang || '');
      return;
    }
    const e = entry(conn.address);
    if (recentFailures(e) >= limits.failedJoinsPerMinute) return refuse(conn, 'too-many-tries');
    const room = rooms.find(m.room);
    if (!room) {
      e.failed.push(Date.now());
      return refuse(conn, 'no-room');
    }
    if (m.build !== room.build) return refuse(conn, 'build', { build: room.build });
    const why = rooms.join(conn, room, m.seat, m.seatKey);
    if (why) refuse(conn, why);
  }

  function message(conn, data, isBinary) {
    if (conn.closing) return;
    if (!take(conn.messages, 1) || !take(conn.bytes, data.length)) {
      conn.closing = true;
      conn.ws.close(4003, 'too many messages');
      return;
    }
    const m = parse(data, isBinary);
    const room = conn.room;
    const hasHello = room || conn.helloDone;
    let ok = m !== null;
    if (ok && !hasHello) {
      ok = m.t === 'create' || m.t === 'join';
      if (ok) {
        conn.helloDone = true;
        return hello(conn, m);
      }
    } else if (ok && room) {
      if (m.t === 'chunk' && conn.seat === 0) return rooms.chunk(room, data);
      if (m.t === 'key') return conn.seat < 0 ? undefined : rooms.key(conn, m.bytes);
      if (m.t === 'hash') return rooms.hash(conn, m.turn, m.hash);
      if (m.t === 'end' && conn.seat === 0) return rooms.end(room);
      ok = false;
    } else if (ok) {
      return;  // a refused or replaced connection's last words
    }
    if (!ok) {
      conn.closing = true;
      try {
        conn.ws.send(JSON.stringify({ t: 'error', why: 'bad message' }));
      } catch (e) {
        // the socket is going anyway
      }
      conn.ws.close(4002, 'bad message');
    }
  }

  function connected(ws, address) {
    const conn = {
      ws: ws, address: address, room: null, seat: -1, alive: true,
      messages: bucket(limits.messagesPerSecond), bytes: bucket(limits.bytesPerSecond),
    };
    conns.add(conn);
    conn.helloTimer = setTimeout(function () {
      if (!conn.helloDone) ws.close(4005, 'no create or join in time');
    }, limits.helloWithin);
    ws.on('message', function (data, isBinary) {
      if (Array.isArray(data)) data = Buffer.concat(data);
      message(conn, data, isBinary);
    });
    ws.on('pong', function () { conn.alive = true; });
    ws.on('error', function () {});  // a message over the limit, a bad frame: closed by ws
    ws.on('close', function () {
      clearTimeout(conn.helloTimer);
      conns.delete(conn);
      rooms.leave(conn);
    });
  }

  function upgrade(req, socket, head) {
    let path;
    try {
      path = new URL(req.url, 'http://x').pathname;
    } catch (e) {
      path = null;
    }
    socket.on('error', function () {});
    if (path !== limits.path) {
      socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    const address = addressOf(req);
    const e = entry(address);
    if (sockets >= limits.maxConnections || e.open >= limits.maxPerAddress) {
      socket.end('HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n' +
                 'Retry-After: 10\r\nContent-Length: 0\r\n\r\n');
      forget(address);
      return;
    }
    sockets++;
    e.open++;
    socket.once('close', function () {
      sockets--;
      e.open--;
      forget(address);
    });
    wss.handleUpgrade(req, socket, head, function (ws) { connected(ws, address); });
  }

  const beat = setInterval(function () {
    for (const conn of conns) {
      if (!conn.alive) {
        conn.ws.terminate();
        continue;
      }
      conn.alive = false;
      conn.ws.ping();
    }
    for (const address of addresses.keys()) forget(address);
  }, limits.heartbeat);
  beat.unref();

  function close() {
    clearInterval(beat);
    for (const conn of conns) conn.ws.close(1001, 'the relay is stopping');
  }

  function stats() {
    return { rooms: rooms.byId.size, connections: conns.size, sockets: sockets, kept: rooms.kept };
  }

  return { upgrade, close, stats, limits };
}

// The relay on server's path (by default /relay). server.close() closes its
// connections too, which would otherwise keep the server from closing.
function attach(server, options) {
  const relay = createRelay(options);
  server.on('upgrade', relay.upgrade);
  const closeServer = server.close;
  server.close = function () {
    relay.close();
    return closeServer.apply(server, arguments);
  };
  return relay;
}

module.exports = { attach, createRelay, VERSION, DEFAULTS };
