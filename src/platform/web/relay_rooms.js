// The relay's rooms: one game each, its seats and watchers, and its stream
// kept in memory from the start for the room's life (bounded), so that a
// late joiner catches up from the start. Nothing here touches the network's
// framing or the disk; relay.js hands each member over as a `conn`:
//   { ws, room, seat (0-3, or -1 for a watcher), watcher (1, 2, ...),
//     next (the next kept chunk to send), live (caught up) }
// The messages are in docs/stream-format.md.
'use strict';
const crypto = require('crypto');

// The short room code: six letters and digits that cannot be mistaken for
// one another (no 0/O, 1/I), 32 of them, so one random byte's low five bits
// pick one without bias: 2^30 codes.
const CODE_LETTERS = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
const CODE_LENGTH = 6;

function randomCode() {
  return Array.from(crypto.randomBytes(CODE_LENGTH), function (b) {
    return CODE_LETTERS[b & 31];
  }).join('');
}

// A room code as typed: either the long one of a link, or the short one
// in any case, with spaces or a dash anywhere.
function normalCode(text) {
  const short = text.toUpperCase().replace(/[\s-]/g, '');
  return short.length === CODE_LENGTH ? short : text;
}

function send(conn, message) {
  if (conn.ws.readyState === 1) conn.ws.send(JSON.stringify(message));
}

class Rooms {
  constructor(limits) {
    this.limits = limits;
    this.byId = new Map();
    this.byCode = new Map();
    this.kept = 0;  // bytes of stream kept over all rooms
  }

  // A new room with conn as its host (seat 0), playing the set `set` in
  // the language `lang` ('' for the standard set or one that says none).
  create(conn, build, set, lang) {
    let code;
    do code = randomCode(); while (this.byCode.has(code));
    const room = {
      id: crypto.randomBytes(16).toString('base64url'),
      code: code,
      build: build,
      set: set,
      lang: lang,
      seats: [conn, null, null, null].slice(0, this.limits.maxSeats),
      seatKeys: [crypto.randomBytes(16).toString('base64url')],
      watchers: new Set(),
      nextWatcher: 1,
      chunks: [],
      kept: 0,
      keeping: true,
    };
    this.byId.set(room.id, room);
    this.byCode.set(code, room);
    conn.room = room;
    conn.seat = 0;
    conn.live = true;
    conn.next = 0;
    send(conn, { t: 'created', v: 1, room: room.id, code: code, seat: 0,
                 seatKey: room.seatKeys[0] });
    this.members(room);
    return room;
  }

  find(text) {
    const code = normalCode(text);
    return this.byId.get(code) || this.byCode.get(code) || null;
  }

  // Seats conn in room: seat 0-3, "any" (the first free guest seat) or null
  // (a watcher). Returns the reason it cannot (a refusal's `why`), or null
  // when it is in, the kept stream on its way.
  join(conn, room, seat, seatKey) {
    if (!room.keeping) return 'stream-full';
    if (seat === 'any') {
      seat = room.seats.findIndex(function (c, i) { return i > 0 && c === null; });
      if (seat < 0) return 'seats-full';
    }
    if (seat === null) {
      if (room.watchers.size >= this.limits.maxWatchers) return 'watchers-full';
      conn.watcher = room.nextWatcher++;
      conn.seat = -1;
      room.watchers.add(conn);
    } else {
      if (seat >= room.seats.length) return 'no-seat';
      const holder = room.seats[seat];
      const key = room.seatKeys[seat];
      // The host's seat only with its key; a guest's held seat only with
      // its key, which takes it over from a connection left behind.
      if ((seat === 0 || holder) && (!key || seatKey !== key)) {
        return seat === 0 ? 'host-key' : 'seat-taken';
      }
      if (!key) room.seatKeys[seat] = crypto.randomBytes(16).toString('base64url');
      if (holder) {
        holder.room = null;
        holder.ws.close(4001, 'seat taken over');
      }
      room.seats[seat] = conn;
      conn.seat = seat;
    }
    conn.room = room;
    conn.next = 0;
    conn.live = false;
    send(conn, {
      t: 'joined', v: 1, room: room.id, code: room.code, build: room.build, set: room.set,
      lang: room.lang || undefined,
      seat: conn.seat >= 0 ? conn.seat : null,
      watcher: conn.seat < 0 ? conn.watcher : undefined,
      seatKey: conn.seat >= 0 ? room.seatKeys[conn.seat] : undefined,
      streamBytes: room.kept, streamChunks: room.chunks.length,
    });
    this.members(room);
    this.pump(conn);
    return null;
  }

  // Sends conn the kept stream from where it is, as fast as its socket takes
  // it (half the slow reader's bound at a time), then "live".
  pump(conn) {
    const room = conn.room;
    if (!room || conn.live || conn.ws.readyState !== 1) return;
    const self = this;
    const half = this.limits.maxBuffered / 2;
    while (conn.next < room.chunks.length) {
      const data = room.chunks[conn.next++];
      if (conn.ws.bufferedAmount + data.length >= half && conn.next < room.chunks.length) {
        conn.ws.send(data, function () { self.pump(conn); });
        return;
      }
      conn.ws.send(data);
    }
    conn.live = true;
    send(conn, { t: 'live' });
  }

  // A chunk of the host's stream: kept, then sent to every guest and
  // watcher who is live (those catching up get it through pump).
  chunk(room, data) {
    if (room.keeping) {
      if (room.kept + data.length > this.limits.maxRoomStream ||
          this.kept + data.length > this.limits.maxKeptTotal) {
        room.keeping = false;
        if (room.seats[0]) send(room.seats[0], { t: 'stream-full' });
        // Those still catching up could never get this chunk.
        for (const c of this.others(room, room.seats[0])) {
          if (!c.live) c.ws.close(4007, 'stream too long to catch up');
        }
      } else {
        room.chunks.push(data);
        room.kept += data.length;
        this.kept += data.length;
      }
    }
    for (const c of this.others(room, room.seats[0])) {
      if (!c.live) continue;
      if (c.ws.bufferedAmount > this.limits.maxBuffered) {
        c.ws.terminate();  // a reader too slow for the game: it may rejoin
        continue;
      }
      c.ws.send(data);
    }
  }

  // A guest's key: to the host alone, marked with the guest's seat.
  key(conn, bytes) {
    const host = conn.room.seats[0];
    if (conn.seat > 0 && host) send(host, { t: 'key', seat: conn.seat, bytes: bytes });
  }

  // A state hash: to everyone else in the room, marked with who sent it.
  hash(conn, turn, hash) {
    const from = conn.seat >= 0 ? conn.seat : 'w' + conn.watcher;
    for (const c of this.others(conn.room, conn)) send(c, { t: 'hash', from, turn, hash });
  }

  // The host ends the room for everyone.
  end(room) {
    for (const c of this.others(room, null)) {
      c.room = null;
      c.ws.close(4006, 'the host ended the room');
    }
    this.drop(room);
  }

  // conn is gone: its seat is free again (its key stays, for its return);
  // a room with nobody in it ends.
  leave(conn) {
    const room = conn.room;
    if (!room) return;
    conn.room = null;
    if (conn.seat >= 0 && room.seats[conn.seat] === conn) room.seats[conn.seat] = null;
    room.watchers.delete(conn);
    if (room.watchers.size === 0 && room.seats.every(function (c) { return c === null; })) {
      this.drop(room);
    } else {
      this.members(room);
    }
  }

  drop(room) {
    this.byId.delete(room.id);
    this.byCode.delete(room.code);
    this.kept -= room.kept;
    room.chunks = [];
    room.kept = 0;
    room.keeping = false;
  }

  // Everyone in room but conn.
  *others(room, conn) {
    for (const c of room.seats) if (c && c !== conn) yield c;
    for (const c of room.watchers) if (c !== conn) yield c;
  }

  members(room) {
    const message = {
      t: 'members',
      seats: room.seats.map(function (c) { return c !== null; }),
      watchers: room.watchers.size,
    };
    for (const c of this.others(room, null)) send(c, message);
  }
}

module.exports = { Rooms, normalCode, CODE_LETTERS, CODE_LENGTH };
