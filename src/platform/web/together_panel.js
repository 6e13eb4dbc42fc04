// The Play together panel (together.js does the rest): open a room and
// show its code and link, join one by its code (a seat or only watching),
// who is in it, save the game's stream as NAME.qdstream and watch a saved
// one. It sits over a corner of the page (the whole width on a phone) and
// the game goes on under it; the keys typed in it stay in it. Also the
// saved game's bytes: kept in the tab's IndexedDB between choosing the file
// and the page that plays it, or fetched from an address.
'use strict';

function quadrelTogetherPanel(q) {
  const button = document.getElementById('together-button');
  const bar = document.getElementById('bar');
  const panel = document.createElement('section');
  panel.id = 'together';
  panel.hidden = true;
  panel.setAttribute('role', 'dialog');
  panel.setAttribute('aria-labelledby', 'together-title');
  panel.innerHTML =
    '<h2 id="together-title">Play together</h2>' +
    '<p id="together-line" role="status" aria-live="polite"></p>' +
    '<div id="together-problem" role="alert" hidden><p></p><button type="button"></button></div>' +
    '<div id="together-room" hidden>' +
    '  <p>Room code: <strong id="together-code"></strong></p>' +
    '  <label for="together-link">Link for the others</label>' +
    '  <div class="together-row"><input id="together-link" readonly>' +
    '  <button type="button" id="together-copy">Copy link</button></div>' +
    '  <p id="together-members"></p>' +
    '</div>' +
    '<div id="together-start" hidden>' +
    '  <p>Each player plays on their own device: the host opens a room, the others join it ' +
    '  with its link or its code.</p>' +
    '  <button type="button" id="together-host">Open a room</button>' +
    '  <form id="together-join">' +
    '    <label for="together-code-input">Room code</label>' +
    '    <div class="together-row"><input id="together-code-input" autocomplete="off" ' +
    '      autocapitalize="characters" spellcheck="false" maxlength="300" placeholder="ABC-234">' +
    '    <button type="submit" id="together-seat">Take a seat</button>' +
    '    <button type="submit" id="together-watch">Watch</button></div>' +
    '  </form>' +
    '</div>' +
    '<div class="together-row">' +
    '  <button type="button" id="together-save" hidden>Save this game</button>' +
    '  <label class="together-file">Watch a saved game<input type="file" id="together-file" ' +
    '    accept=".qdstream"></label>' +
    '  <button type="button" id="together-leave" hidden>Play alone</button>' +
    '  <button type="button" id="together-close">Close</button>' +
    '</div>';
  document.getElementById('game').appendChild(panel);
  const badge = document.createElement('span');
  badge.id = 'together-badge';
  button.after(badge);
  const $ = function (id) { return document.getElementById(id); };
  let actions = null;
  let said = '';
  let shownRoom = false;  // the host's panel opens once, with the code

  // focus: false leaves the focus where it is (the game keeps its keys).
  function open(on, focus) {
    panel.hidden = !on;
    button.setAttribute('aria-expanded', on ? 'true' : 'false');
    if (on && focus === false) return;
    if (on) {
      const first = panel.querySelector('#together-problem:not([hidden]) button, ' +
                                        '#together-host:not([hidden]), #together-copy, #together-close');
      const start = !$('together-start').hidden ? $('together-host') : null;
      (start || first || $('together-close')).focus();
    } else {
      const view = $('view');
      if (view && !view.hidden) view.focus();
    }
  }
  button.addEventListener('click', function () { open(panel.hidden); });
  $('together-close').addEventListener('click', function () { open(false); });
  // The panel's keys are its own: none reaches the game.
  panel.addEventListener('keydown', function (e) {
    e.stopPropagation();
    if (e.key === 'Escape') open(false);
  });

  $('together-host').addEventListener('click', function () { actions.host(); });
  let watchAsked = false;
  $('together-watch').addEventListener('click', function () { watchAsked = true; });
  $('together-seat').addEventListener('click', function () { watchAsked = false; });
  $('together-join').addEventListener('submit', function (e) {
    e.preventDefault();
    let code = $('together-code-input').value.trim();
    // A whole link pasted in: its room.
    const inLink = code.match(/[?&]room=([A-Za-z0-9_-]+)/);
    if (inLink) code = inLink[1];
    code = code.replace(/[\s-]/g, '');
    if (!/^[A-Za-z0-9_]{6,64}$/.test(code)) {
      say('A room code is six letters and digits, as the host\'s page shows it.');
      $('together-code-input').focus();
      return;
    }
    actions.join(code, watchAsked);
  });
  $('together-copy').addEventListener('click', function () {
    const field = $('together-link');
    const done = function () { say('The link is copied: send it to the others.'); };
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(field.value).then(done, function () {
        field.select();
        say('Select the link and copy it.');
      });
    } else {
      // No clipboard outside a secure context: the old way.
      field.select();
      if (document.execCommand && document.execCommand('copy')) done();
      else say('Select the link and copy it.');
    }
  });
  $('together-save').addEventListener('click', function () {
    const blob = new Blob(actions.save(), { type: 'application/octet-stream' });
    const a = document.createElement('a');
    const d = new Date();
    const two = function (n) { return String(n).padStart(2, '0'); };
    a.download = 'quadrelle-' + d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) +
                 '-' + two(d.getHours()) + two(d.getMinutes()) + '.qdstream';
    a.href = URL.createObjectURL(blob);
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(a.href); }, 10000);
  });
  $('together-file').addEventListener('change', function (e) {
    const f = e.target.files && e.target.files[0];
    if (f) actions.watchFile(f);
  });
  $('together-leave').addEventListener('click', function () { actions.leave(); });

  function say(text) {
    said = text;
    $('together-line').textContent = text;
  }
  function spaced(code) { return code ? code.slice(0, 3) + '-' + code.slice(3) : ''; }

  return {
    bind: function (a) { actions = a; },
    say: function (text) {
      say(text);
      badge.textContent = text;
    },
    // A problem the player must act on: its sentence and its button.
    problem: function (text, label, act) {
      const box = $('together-problem');
      box.querySelector('p').textContent = text;
      const b = box.querySelector('button');
      b.hidden = !label;
      b.textContent = label || '';
      b.onclick = act || null;
      box.hidden = false;
      q.togetherProblem = text;
      open(true);
    },
    show: function (t) {
      const inRoom = !!t.room;
      $('together-start').hidden = t.role !== 'alone';
      $('together-room').hidden = !inRoom;
      $('together-code').textContent = spaced(t.code);
      $('together-link').value = inRoom ? actions.link() : '';
      $('together-save').hidden = !t.keptBytes;
      $('together-leave').hidden = t.role === 'alone';
      if (t.members) {
        const seats = t.members.seats.filter(Boolean).length;
        $('together-members').textContent = seats + (seats === 1 ? ' player' : ' players') +
            (t.members.watchers ? ', ' + t.members.watchers + ' watching' : '');
      }
      let where = '';
      if (t.role === 'host') where = inRoom ? 'You host this game (player 1).' : 'Opening a room...';
      else if (t.role === 'guest') {
        where = !inRoom ? 'Joining the game...' :
                t.seat === null ? 'You watch this game.' : 'You play as player ' + (t.seat + 1) + '.';
        if (inRoom && !t.live) where += ' Catching up...';
      } else if (t.role === 'file') where = 'A saved game, played again.';
      if (where && !said) $('together-line').textContent = where;
      else if (where && said && inRoom && t.socket) {
        // Back in the room: the news of the drop is old.
        said = '';
        $('together-line').textContent = where;
      }
      badge.textContent = t.role === 'host' && inRoom ? 'Room ' + spaced(t.code) :
                          t.role === 'guest' && inRoom ? (t.seat === null ? 'Watching' : 'Player ' +
                          (t.seat + 1)) + (t.live ? '' : ', catching up') : said;
      if (t.role === 'host' && inRoom && !shownRoom) {
        // The code and the link in sight, the keys still the game's.
        shownRoom = true;
        open(true, false);
      }
    },
  };
}

// ---- saved games ----

function quadrelTogetherDb() {
  return new Promise(function (resolve, reject) {
    const req = indexedDB.open('quadrelle-together', 1);
    req.onupgradeneeded = function () { req.result.createObjectStore('saved'); };
    req.onsuccess = function () { resolve(req.result); };
    req.onerror = function () { reject(req.error || new Error('no storage')); };
  });
}

// Keeps a chosen file for the page that plays it.
function quadrelTogetherKeep(file) {
  return file.arrayBuffer().then(function (b) {
    return quadrelTogetherDb().then(function (db) {
      return new Promise(function (resolve, reject) {
        const tx = db.transaction('saved', 'readwrite');
        tx.objectStore('saved').put(new Uint8Array(b), 'watch');
        tx.oncomplete = function () { db.close(); resolve(); };
        tx.onerror = function () { reject(tx.error); };
      });
    });
  });
}

// The saved game's bytes: 'file' the one kept above, else an address.
function quadrelTogetherSaved(what) {
  const got = what === 'file' ? quadrelTogetherDb().then(function (db) {
    return new Promise(function (resolve, reject) {
      const req = db.transaction('saved').objectStore('saved').get('watch');
      req.onsuccess = function () {
        db.close();
        if (!req.result) reject(new Error('no saved game was chosen'));
        else resolve(req.result);
      };
      req.onerror = function () { reject(req.error); };
    });
  }) : fetch(what).then(function (r) {
    if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
    return r.arrayBuffer();
  }).then(function (b) { return new Uint8Array(b); });
  return got.then(function (bytes) {
    const magic = String.fromCharCode(bytes[0], bytes[1], bytes[2], bytes[3]);
    if (bytes.length < 6 || magic !== 'QDST') throw new Error('it is not a saved game of Quadrelle');
    return bytes;
  });
}
