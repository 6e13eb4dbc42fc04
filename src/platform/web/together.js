// Playing together apart: one game on every player's own device. The host's
// game records everything it reads from the machine into the stream; the
// relay (relay.js, on /relay of the site's own address) passes the stream to
// the guests and watchers, whose games run on it, and the guests' keys back
// to the host, which gives the game a key only from the seat whose turn it
// is. After every turn each device sends a short hash of the game's state;
// a guest whose hash is not the host's starts again from the stream's start.
// The messages and the stream are in docs/stream-format.md; the connection
// is together_link.js, the panel and the saved games together_panel.js. Loaded before page.js, which calls quadrelTogether once
// its module is set up.
//
// The page's address says the part it plays: ?host opens a room, ?room=CODE
// joins one (&seat=watch only watches), ?watch=ADDRESS plays a saved game
// from that address, ?watch=file the saved game chosen in the panel.
'use strict';

// The build's id, written in by the site's build (finish_site.js): devices
// play together only when theirs are the same.
const QUADREL_BUILD = 'dev';

// module: the emscripten module; q: the page's record (Module.quadrel);
// page: wake() (wakes the sleeping game for a key or the stream's bytes).
function quadrelTogether(module, q, page) {
  const VERSION = 1;
  const REJOINS_AT_ONE_TURN = 3;  // a device that keeps differing stops trying
  const params = new URLSearchParams(location.search);
  const store = window.sessionStorage;
  const ui = quadrelTogetherPanel(q);

  // What this page is: 'alone', 'host', 'guest' (a seat or a watcher) or
  // 'file' (a saved game watched again).
  let role = 'alone';
  if (params.has('host')) role = 'host';
  else if (params.get('room')) role = 'guest';
  else if (params.get('watch')) role = 'file';

  const t = {
    role: role,
    room: null, code: null, seat: null, seatKey: null,
    members: null,
    kept: [], keptBytes: 0,  // the whole stream so far, for a late save
    fed: 0,                  // bytes given to the game (a guest)
    live: false,
    hashes: new Map(),       // turn -> this device's hash
    hostHashes: new Map(),   // turn -> the host's
    differed: null,          // the turn at which this device went apart
    droppedKeys: 0,          // a guest's keys out of turn, dropped at the host
    passedKeys: 0,
    ended: false,
    socket: null,
  };
  q.togetherState = t;

  function keyOf(room) { return 'quadrelle.together.' + room; }
  function remember(room, value) {
    try {
      store.setItem(keyOf(room), JSON.stringify(value));
    } catch (e) { /* a private window without storage rejoins as someone new */ }
  }
  function recall(room) {
    try {
      return JSON.parse(store.getItem(keyOf(room)) || 'null');
    } catch (e) {
      return null;
    }
  }

  function linkFor(room) {
    const u = new URL(location.href);
    u.search = '?room=' + room;
    u.hash = '';
    return u.href;
  }

  // ---- the stream into the game (guests, watchers, a saved game) ----
  let pending = [];  // bytes that came before the game could take them
  let ready = false;
  function feed(bytes) {
    t.kept.push(bytes);
    t.keptBytes += bytes.length;
    if (!ready) {
      pending.push(bytes);
      return;
    }
    give(bytes);
  }
  function give(bytes) {
    const p = module._malloc(bytes.length);
    module.HEAPU8.set(bytes, p);
    module._web_stream_in(p, bytes.length);
    module._free(p);
    t.fed += bytes.length;
  }
  function goLive() {
    t.live = true;
    if (ready) module._web_stream_live();
    ui.show(t);
  }

  // ---- the relay (together_link.js) ----
  let skip = 0;  // bytes of a resent stream this page had already
  let hello = null;
  const link = quadrelTogetherLink(t, {
    hello: function () { return hello(); },
    message: message,
    bytes: received,
    closed: closed,
    lost: function () { ui.say('The connection was lost: joining again...'); },
  });
  function connect(first) {
    hello = first;
    link.open();
  }
  function send(m) { link.send(m); }

  function received(bytes) {
    if (role !== 'guest') return;
    if (skip > 0) {
      const drop = Math.min(skip, bytes.length);
      skip -= drop;
      bytes = bytes.subarray(drop);
      if (!bytes.length) return;
    }
    feed(bytes);
  }

  function message(m) {
    switch (m.t) {
      case 'created':
        t.room = m.room;
        t.code = m.code;
        t.seat = 0;
        t.seatKey = m.seatKey;
        remember(m.room, { seat: 0, seatKey: m.seatKey, host: true });
        // A reload of the host's page is a game alone again, not this room.
        params.delete('host');
        history.replaceState(null, '', location.pathname + (params.toString() ? '?' + params : ''));
        started();
        break;
      case 'joined':
        t.room = m.room;
        t.code = m.code;
        t.seat = m.seat;
        t.seatKey = m.seatKey || null;
        t.watcher = m.watcher;
        if (role === 'host') {
          // Back in the room: the relay has what it kept, the rest follows.
          link.sendFrom(m.streamBytes);
        } else {
          remember(m.room, Object.assign(recall(m.room) || {}, { seat: m.seat, seatKey: m.seatKey || null }));
          if (params.get('room') !== m.room) history.replaceState(null, '', linkFor(m.room) +
                                                                   (m.seat === null ? '&seat=watch' : ''));
          skip = t.keptBytes;
          // The host's set speaks its own language here too, set before
          // the game's first word.
          if (holding && m.lang) q.speakLanguage(m.lang);
          started();
        }
        break;
      case 'live':
        if (role === 'guest') goLive();
        break;
      case 'members':
        t.members = { seats: m.seats, watchers: m.watchers };
        break;
      case 'key':
        if (role === 'host') guestKey(m.seat, m.bytes);
        break;
      case 'hash':
        if (m.from === 0) {
          t.hostHashes.set(m.turn, m.hash);
          compare(m.turn);
        }
        break;
      case 'stream-full':
        ui.say('The game has grown too long for anyone else to join it now.');
        break;
      case 'refused':
        refused(m);
        break;
      case 'error':
        console.warn('quadrelle: the relay refused a message: ' + m.why);
        break;
    }
    ui.show(t);
  }

  const SAY_REFUSED = {
    'no-room': 'There is no game with that code: check it, or ask the host for the link again.',
    'too-many-tries': 'Too many wrong codes from this network: wait a minute, then try again.',
    'seat-taken': 'That seat is taken: join again to take another one.',
    'seats-full': 'All four seats are taken: you can watch instead.',
    'watchers-full': 'This game has all the watchers it can take.',
    'stream-full': 'This game has grown too long to join now.',
    'rooms-full': 'The server has no room for another game just now: try again later.',
    'version': 'The server speaks another version of the game\'s protocol: reload the page.',
  };
  function refused(m) {
    t.ended = true;
    if (m.why === 'build') {
      ui.problem('The host plays another version of Quadrelle than this page.', 'Reload', function () {
        location.reload();
      });
    } else if (role === 'host') {
      ui.problem(t.room ? 'The room has ended: the game goes on on this device alone.' :
                 'The room could not be opened (' + (SAY_REFUSED[m.why] || m.why) + '): the game ' +
                 'is played on this device alone.');
      alone();
    } else {
      ui.problem(SAY_REFUSED[m.why] || 'The game could not be joined (' + m.why + ').',
                 'Play alone', playAlone);
    }
  }

  // The hello of a page coming back: its seat and the seat's key.
  function comeBack() {
    return { t: 'join', v: VERSION, room: t.room, build: QUADREL_BUILD, seat: t.seat,
             seatKey: t.seatKey || undefined };
  }
  function closed(code, answered) {
    if (t.ended) return;
    if (code === 4006) {
      t.ended = true;
      if (!q.gameEnded) ui.say('The host has ended the game.');
      ui.show(t);
      return;
    }
    if (code === 4001) {
      t.ended = true;
      ui.say('This seat was taken over by another page with its link.');
      ui.show(t);
      return;
    }
    if (!answered && !t.room) {
      // Never in: no relay at this address (or none reachable).
      if (role === 'host') {
        ui.problem('The room could not be opened: the game\'s server has no relay here. The game ' +
                   'is played on this device alone.');
        alone();
      } else {
        ui.problem('The game\'s server could not be reached: check the connection.', 'Try again',
                   function () { location.reload(); });
      }
      return;
    }
    // Dropped: back in with the seat's key, and on from where this page was.
    hello = comeBack;
    link.again();
  }
  // ---- the host: the guests' keys in ----
  function guestKey(seat, bytes) {
    const owner = module._web_key_owner();
    if (owner !== -1 && owner !== seat) {
      t.droppedKeys++;
      return;
    }
    t.passedKeys++;
    module._web_key_bytes(bytes[0], bytes.length > 1 ? bytes[1] : -1);
    page.wake();
  }

  // ---- hashes: a guest that went apart from the host starts again ----
  function compare(turn) {
    const mine = t.hashes.get(turn), host = t.hostHashes.get(turn);
    if (role !== 'guest' || mine === undefined || host === undefined) return;
    if (mine === host) {
      // Past the turn where this device went apart before: it is on its way.
      const kept = recall(t.room);
      if (kept && kept.againAt !== undefined && (kept.againAt === 'problem' || turn >= kept.againAt)) {
        delete kept.againAt;
        delete kept.tries;
        remember(t.room, kept);
      }
      return;
    }
    if (t.differed !== null) return;
    t.differed = turn;
    startAgain('This device\'s game went apart from the host\'s at turn ' + turn +
               ': it starts again from the beginning of the host\'s game.', turn);
  }
  // A fresh page on the same link takes the same seat (its key is kept for
  // the tab) and catches up from the stream's start, fast and silent.
  function startAgain(sentence, at) {
    ui.say(sentence);
    t.ended = true;
    const kept = recall(t.room) || {};
    const tries = kept.againAt === at ? (kept.tries || 0) + 1 : 1;
    if (tries > REJOINS_AT_ONE_TURN) {
      ui.problem(sentence.replace(/: it starts.*$/, '.') + ' It did so again each time it started ' +
                 'again, so it stops here.', 'Play alone', playAlone);
      return;
    }
    remember(t.room, Object.assign(kept, { againAt: at, tries: tries, note: sentence }));
    if (t.socket) t.socket.close(1000);
    setTimeout(function () { location.reload(); }, 1500);
  }

  // ---- the host's waits ----
  // The host's game sends what it has recorded from its waits, but a wait
  // for a key (or until the clock's next second) could hold back the last
  // records, and with them what the others see, until the host's next key:
  // its waits are cut to HOST_WAIT_MS and it sleeps again after sending.
  // (Whatever it reads on waking is recorded, so the others run the same.)
  const HOST_WAIT_MS = 50;
  const sleep = q.sleep;
  q.sleep = function (ms, wakeUp) {
    sleep(role === 'host' && ms > HOST_WAIT_MS ? HOST_WAIT_MS : ms, wakeUp);
  };

  // ---- the game's calls (web_lib.js) ----
  q.streamOut = function (bytes) {
    if (role !== 'host') return;
    t.kept.push(bytes);
    t.keptBytes += bytes.length;
    link.flush();
  };
  q.sendKey = function (b0, b1) {
    if (role !== 'guest' || t.seat === null) return;
    send({ t: 'key', bytes: b1 >= 0 ? [b0, b1] : [b0] });
  };
  q.turnEnd = function (turn, hash) {
    t.hashes.set(turn, hash);
    if (role === 'host' || role === 'guest') send({ t: 'hash', turn: turn, hash: hash });
    compare(turn);
  };
  q.gameEnd = function () {
    q.gameEnded = true;
    ui.show(t);
  };
  q.streamProblem = function (text) {
    if (role === 'guest') startAgain(text + ' It starts again from the beginning of the host\'s game.',
                                     'problem');
    else ui.problem(text, 'Play alone', playAlone);
  };
  const exit = q.exit;
  q.exit = function (code) {
    exit(code);
    // The host's game is over: the room with it (everyone has the stream).
    if (role === 'host' && t.socket) {
      t.ended = true;
      send({ t: 'end' });
    }
    ui.show(t);
  };

  // ---- before the game starts: the room opened or joined ----
  function alone() {
    role = t.role = 'alone';
    q.together = null;
    started();
  }
  function playAlone() {
    location.href = location.pathname;
  }
  let holding = false;
  function started() {
    if (!holding) return;
    holding = false;
    // The stream's header names the game's own build (the relay has
    // compared the pages' already): the window and the headless driver of
    // the same source play a saved game of it.
    if (role === 'host') q.together = { role: 'host', build: '', set: setId() };
    else if (role !== 'alone') q.together = { role: 'guest' };
    module.removeRunDependency('quadrel-together');
  }
  function setId() { return q.set && q.set.key ? String(q.set.key).slice(0, 128) : ''; }
  // The set's language, for the others' voices: a BCP 47 tag, or none.
  function setLang() {
    const tag = q.set && q.set.language ? String(q.set.language) : '';
    return tag.length <= 35 && /^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$/.test(tag) ? tag : undefined;
  }
  // The set is chosen (page.js) before the room says which it is.
  function whenSetKnown(then) {
    if (q.set !== undefined) then();
    else setTimeout(function () { whenSetKnown(then); }, 20);
  }

  function begin() {
    if (role === 'alone') return;
    holding = true;
    module.addRunDependency('quadrel-together');
    if (role === 'host') {
      whenSetKnown(function () {
        connect(function () {
          return { t: 'create', v: VERSION, build: QUADREL_BUILD, set: setId(), lang: setLang() };
        });
      });
    } else if (role === 'guest') {
      const room = params.get('room');
      const kept = recall(room);
      if (kept && kept.note) {
        ui.say(kept.note);
        delete kept.note;
        remember(room, kept);
      }
      const watch = params.get('seat') === 'watch';
      connect(function () {
        return { t: 'join', v: VERSION, room: room, build: QUADREL_BUILD,
                 seat: kept && !kept.host ? kept.seat : watch ? null : 'any',
                 seatKey: kept && kept.seatKey && !kept.host ? kept.seatKey : undefined };
      });
    } else {
      quadrelTogetherSaved(params.get('watch')).then(function (bytes) {
        // The game keeps to the stream's clock once it has caught up with
        // the bytes it has: its start first, the rest once it is there.
        started();
        goLive();
        feed(bytes.subarray(0, SAVED_START));
        savedRest = bytes.subarray(SAVED_START);
      }, function (e) {
        ui.problem('The saved game could not be opened: ' + e.message + '.', 'Play alone', playAlone);
      });
    }
  }

  const SAVED_START = 4096;  // bytes of a saved game given at once
  let savedRest = null;

  const preRun = module.preRun || [];
  module.preRun = preRun.concat([begin]);
  const initialised = module.onRuntimeInitialized;
  module.onRuntimeInitialized = function () {
    if (initialised) initialised();
    // The game takes the stream once main has begun (right after this, up
    // to its first wait): bytes that came before wait until then.
    setTimeout(function () {
      ready = true;
      const waiting = pending;
      pending = [];
      for (const b of waiting) give(b);
      if (t.live && role !== 'host') module._web_stream_live();
      if (savedRest) {
        setTimeout(function () {
          if (savedRest.length) feed(savedRest);
          savedRest = null;
        }, 500);
      }
    }, 0);
  };

  // A new page for a new part, keeping the page's other switches (?seed,
  // ?set, ?view, ?touch).
  function goTo(part) {
    const keep = new URLSearchParams(location.search);
    for (const p of ['host', 'room', 'seat', 'watch']) keep.delete(p);
    for (const p in part) keep.set(p, part[p]);
    location.href = location.pathname + '?' + keep.toString().replace(/=(&|$)/g, '$1');
  }
  ui.bind({
    host: function () { goTo({ host: '' }); },
    join: function (code, watch) { goTo(watch ? { room: code, seat: 'watch' } : { room: code }); },
    save: function () { return t.kept; },
    watchFile: function (file) {
      quadrelTogetherKeep(file).then(function () {
        goTo({ watch: 'file' });
      }, function (e) {
        ui.say('The saved game could not be read: ' + e.message + '.');
      });
    },
    leave: playAlone,
    link: function () { return t.room ? linkFor(t.room) : ''; },
  });
  ui.show(t);
  return t;
}
