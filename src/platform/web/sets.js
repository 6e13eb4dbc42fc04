// Sets in the page: a set file (NAME.quadrelle) opened by a link (?set=URL)
// or added from a file, kept in IndexedDB, and played in place of the
// standard set; the Sets panel over the game. Loaded by page.js only when a
// set link, a kept set or the Sets button needs it, with what it needs in
// turn: the zip library (fflate.js) and the set file's rules, compiled from
// the same C++ as the desktop game's (set_rules.js and .wasm).
'use strict';

// env: { q, saves, dataFiles, pause(on), reload(), panelRoot }
function quadrelSets(env) {
  const DB_NAME = 'quadrelle-sets';
  const STORE = 'sets';
  const LAST = 'quadrelle.set';  // localStorage: the key of the set played last
  const MIME = 'application/x-quadrelle-set';
  let rules = null;

  // ---- what the sets need: the zip library and the rules ----
  function script(src) {
    return new Promise(function (resolve, reject) {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = function () { reject(new Error(src + ' did not arrive')); };
      document.head.appendChild(s);
    });
  }
  let ready = null;
  function loadParts() {
    if (!ready) {
      ready = Promise.all([script('fflate.js'), script('set_rules.js'), script('sets_panel.js')])
        .then(function () { return quadrelSetRules(); })
        .then(function (m) {
          rules = m;
          // The panel's part: openPanel, renderPanel, zipSet, ...
          Object.assign(api, quadrelSetsPanel(api, env, script));
        });
    }
    return ready;
  }
  function call(name, ret, args) {
    return rules.ccall(name, ret, (args || []).map(function (a) {
      return typeof a === 'number' ? 'number' : 'string';
    }), args || []);
  }
  function withBytes(bytes, fn) {
    const p = rules._malloc(Math.max(1, bytes.length));
    rules.HEAPU8.set(bytes, p);
    try {
      return fn(p);
    } finally {
      rules._free(p);
    }
  }

  // ---- reading a set file ----
  // Each central directory entry's mode and flags, in the archive's order:
  // fflate lists names and sizes but not whether an entry is a link or
  // encrypted, which the rules need to know. Only the fixed fields of the
  // directory are read; the archive itself is fflate's.
  function entryModes(bytes) {
    const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = -1;
    for (let i = bytes.length - 22; i >= 0 && i >= bytes.length - 22 - 65535; i--) {
      if (v.getUint32(i, true) === 0x06054b50) { end = i; break; }
    }
    if (end < 0) return null;
    const count = v.getUint16(end + 10, true);
    let at = v.getUint32(end + 16, true);
    const out = [];
    for (let n = 0; n < count; n++) {
      if (at + 46 > bytes.length || v.getUint32(at, true) !== 0x02014b50) return null;
      const madeOnUnix = v.getUint8(at + 5) === 3;
      const mode = madeOnUnix ? v.getUint32(at + 38, true) >>> 16 : 0;
      out.push({ link: (mode & 0xf000) === 0xa000, encrypted: (v.getUint16(at + 8, true) & 1) !== 0 });
      at += 46 + v.getUint16(at + 28, true) + v.getUint16(at + 30, true) + v.getUint16(at + 32, true);
    }
    return out;
  }

  // The set in a set file's bytes: { set } or { errors: ["LABEL: ENTRY: why"] }.
  // label names the file (and titles a set whose manifest gives none).
  function readSet(bytes, label) {
    const fail = function (lines) {
      return { errors: lines.map(function (l) { return label + ': ' + l; }) };
    };
    const max = call('set_file_max', 'number');
    if (bytes.length > max) {
      return fail(['has ' + bytes.length + ' bytes; a set file has at most ' + max]);
    }
    const infos = [];
    try {
      fflate.unzipSync(bytes, { filter: function (f) { infos.push(f); return false; } });
    } catch (e) {
      return fail(['is no set file (not a whole zip archive: ' + e.message + ')']);
    }
    const modes = entryModes(bytes);
    if (!modes || modes.length !== infos.length) {
      return fail(['is no set file (its zip directory cannot be read)']);
    }
    call('set_begin', null);
    infos.forEach(function (f, i) {
      const flags = (modes[i].link ? 1 : 0) | (/[/\\]$/.test(f.name) ? 2 : 0) |
                    (modes[i].encrypted || (f.compression !== 0 && f.compression !== 8) ? 4 : 0);
      // A NUL in a name would end it early: it stays a control character.
      rules.ccall('set_entry', null, ['string', 'number', 'number'],
                  [f.name.replace(/\0/g, '\x01'), f.originalSize, flags]);
    });
    const faults = call('set_plan', 'string').split('\n').filter(Boolean);
    if (faults.length) return fail(faults);
    // Only the planned entries are inflated, each into a buffer of the
    // size checked, which it cannot outgrow.
    const wanted = new Map();
    for (let k = 0; k <= 5; k++) wanted.set(call('set_plan_entry', 'number', [k]), k);
    let index = 0;
    let got;
    try {
      got = fflate.unzipSync(bytes, { filter: function () { return wanted.has(index++); } });
    } catch (e) {
      return fail(['is no set file (an entry cannot be inflated: ' + e.message + ')']);
    }
    const names = call('set_entry_names', 'string').split('\n');
    const files = [];
    let manifest = null;
    for (const [i, k] of wanted) {
      const data = got[infos[i].name];
      if (!data || data.length > call('set_entry_max', 'number', [k])) {
        return fail([infos[i].name + ': does not inflate to the size it gives']);
      }
      if (k === 5) manifest = data;
      else files.push([names[k], data, k]);
    }
    for (const f of files) withBytes(f[1], function (p) { call('set_data', null, [f[2], p, f[1].length]); });
    const why = withBytes(manifest, function (p) {
      return rules.ccall('set_manifest', 'string', ['number', 'number', 'string'],
                         [p, manifest.length, label.replace(/\.quadrelle$/i, '')]);
    });
    if (why) return fail([names[5] + ': ' + why]);
    return { set: describe(files.map(function (f) { return [f[0], f[1]]; }), bytes) };
  }
  function describe(files, bytes) {
    return {
      title: call('set_field', 'string', [0]), author: call('set_field', 'string', [1]),
      licence: call('set_field', 'string', [2]), language: call('set_field', 'string', [3]),
      key: call('set_save_name', 'string'), files: files, bytes: bytes,
    };
  }

  // ---- the kept sets: one record a set, its file whole ----
  function openDb() {
    return new Promise(function (resolve, reject) {
      const req = indexedDB.open(DB_NAME, 1);
      req.onupgradeneeded = function () { req.result.createObjectStore(STORE); };
      req.onsuccess = function () { resolve(req.result); };
      req.onerror = function () { reject(req.error); };
    });
  }
  function inStore(mode, fn) {
    return openDb().then(function (db) {
      return new Promise(function (resolve, reject) {
        const tx = db.transaction(STORE, mode);
        const r = fn(tx.objectStore(STORE));
        tx.oncomplete = function () { db.close(); resolve(r && r.result); };
        tx.onabort = function () { db.close(); reject(tx.error); };
      });
    });
  }
  function keep(set, url) {
    return inStore('readwrite', function (s) {
      return s.put({ title: set.title, author: set.author, language: set.language,
                     url: url || '', file: set.bytes, added: Date.now() }, set.key);
    });
  }
  function allKept() {
    return inStore('readonly', function (s) {
      const out = [];
      const c = s.openCursor();
      c.onsuccess = function () {
        if (!c.result) return;
        out.push(Object.assign({ key: String(c.result.key) }, c.result.value));
        c.result.continue();
      };
      return { get result() { return out; } };
    });
  }
  function lastKey() {
    try { return localStorage.getItem(LAST) || ''; } catch (e) { return ''; }
  }
  function setLast(key) {
    try {
      if (key) localStorage.setItem(LAST, key);
      else localStorage.removeItem(LAST);
    } catch (e) { /* the page starts with the standard set next time */ }
  }

  // ---- the dialog over the game ----
  const root = document.createElement('div');
  root.id = 'sets';
  root.setAttribute('role', 'dialog');
  root.setAttribute('aria-modal', 'true');
  root.setAttribute('aria-labelledby', 'sets-heading');
  root.hidden = true;
  (env.panelRoot || document.body).appendChild(root);
  const css = document.createElement('link');
  css.rel = 'stylesheet';
  css.href = 'sets_panel.css';
  document.head.appendChild(css);

  function el(tag, attrs, children) {
    const e = document.createElement(tag);
    for (const k in attrs || {}) {
      if (k === 'text') e.textContent = attrs[k];
      else if (k === 'onclick') e.addEventListener('click', attrs[k]);
      else e.setAttribute(k, attrs[k]);
    }
    for (const c of children || []) e.appendChild(c);
    return e;
  }
  function show(heading, body) {
    delete root.dataset.panel;
    root.replaceChildren(el('h2', { id: 'sets-heading', text: heading }), ...body);
    root.hidden = false;
    const first = root.querySelector('button, input');
    if (first) first.focus();
  }
  function hide() {
    root.hidden = true;
    delete root.dataset.panel;
    root.replaceChildren();
  }
  function button(text, onclick, attrs) {
    return el('button', Object.assign({ type: 'button', text: text, onclick: onclick }, attrs || {}));
  }
  function sentence(text, attrs) { return el('p', Object.assign({ text: text }, attrs || {})); }

  // ---- a set by its address ----
  function shortAddress(url) {
    try { return new URL(url, location.href).href; } catch (e) { return url; }
  }
  // The set file at url, or a rejection whose message is one plain sentence.
  function fetchSet(url) {
    const where = shortAddress(url);
    const max = call('set_file_max', 'number');
    const tooLarge = 'The file at ' + where + ' is larger than a set may be (' +
                     Math.round(max / 1048576) + ' MiB).';
    return fetch(where, { credentials: 'omit' }).catch(function () {
      throw new Error('The set at ' + where + ' could not be fetched: the site did not answer, ' +
                      'or it does not let other pages read its files.');
    }).then(function (r) {
      if (r.status === 404 || r.status === 410) {
        throw new Error('There is no set at ' + where + ' (the site says it is not there).');
      }
      if (!r.ok) {
        throw new Error('The site of ' + where + ' would not give the set (it answered ' +
                        r.status + (r.statusText ? ' ' + r.statusText : '') + ').');
      }
      if (Number(r.headers.get('Content-Length') || 0) > max) throw new Error(tooLarge);
      const reader = r.body.getReader();
      const parts = [];
      let size = 0;
      function more() {
        return reader.read().then(function (got) {
          if (got.done) return;
          size += got.value.length;
          if (size > max) {
            reader.cancel();
            throw new Error(tooLarge);
          }
          parts.push(got.value);
          return more();
        });
      }
      return more().then(function () {
        const bytes = new Uint8Array(size);
        let at = 0;
        for (const p of parts) { bytes.set(p, at); at += p.length; }
        return bytes;
      });
    }).then(function (bytes) {
      const name = decodeURIComponent(where.replace(/[?#].*$/, '').replace(/^.*\//, '')) || 'set';
      const read = readSet(bytes, name);
      if (read.errors) {
        console.warn('quadrelle: ' + read.errors.join('\n'));
        throw new Error('The file at ' + where + ' is not a Quadrelle set: ' +
                        read.errors[0].replace(/^[^:]*: /, '') + '.');
      }
      return read.set;
    });
  }

  // Asks before keeping a set opened by a link: resolves true (keep and
  // play) or false (the standard set instead).
  function askToKeep(set) {
    return new Promise(function (resolve) {
      show('Open this set?', [
        sentence('"' + set.title + '"' + (set.author ? ' by ' + set.author : '') +
                 ': a set of questions, phrases and pictures from a link.', { id: 'sets-about' }),
        sentence('Keep it in this browser and play it? It plays offline after this.'),
        el('div', { class: 'sets-actions' }, [
          button('Keep and play', function () { hide(); resolve(true); }),
          button('Play the standard set', function () { hide(); resolve(false); }),
        ]),
      ]);
    });
  }
  function failedLink(line, retry, standard) {
    show('The set did not open', [
      sentence(line, { role: 'alert', id: 'sets-failure' }),
      el('div', { class: 'sets-actions' }, [
        button('Retry', function () { hide(); retry(); }),
        button('Play the standard set', function () { hide(); standard(); }),
      ]),
    ]);
  }

  // The set the page plays, before the game starts: { key, title, language,
  // files: [[name, bytes]...] }, or null for the standard set.
  function choose(params) {
    return loadParts().then(function () {
      const url = params.get('set');
      if (url) return byLink(url);
      const key = lastKey();
      if (!key) return null;
      return inStore('readonly', function (s) { return s.get(key); }).then(function (kept) {
        if (!kept) {
          setLast('');
          return null;
        }
        const read = readSet(new Uint8Array(kept.file), kept.title);
        if (read.errors) {
          console.warn('quadrelle: the kept set no longer reads: ' + read.errors.join('; '));
          return null;
        }
        return read.set;
      }, function () { return null; });
    });
  }
  function byLink(url) {
    const where = shortAddress(url);
    // A set kept from this address before plays from the browser (offline too).
    return allKept().catch(function () { return []; }).then(function (kept) {
      const mine = kept.find(function (k) { return k.url === where; });
      if (mine) {
        const read = readSet(new Uint8Array(mine.file), mine.title);
        if (read.set) {
          setLast(read.set.key);
          return read.set;
        }
      }
      return new Promise(function (resolve) {
        function attempt() {
          fetchSet(url).then(function (set) {
            return askToKeep(set).then(function (yes) {
              if (!yes) return null;
              return keep(set, where).then(function () { return set; }, function (e) {
                console.warn('quadrelle: the set could not be kept: ' + e);
                return set;
              });
            });
          }).then(function (set) {
            setLast(set ? set.key : '');
            resolve(set);
          }, function (e) {
            env.q.setFailure = e.message;
            failedLink(e.message, attempt, function () { resolve(null); });
          });
        }
        attempt();
      });
    });
  }

  const api = { choose: choose, call: call, withBytes: withBytes, get rules() { return rules; }, readSet: readSet, loadParts: loadParts, root: root,
                allKept: allKept, keep: keep, setLast: setLast, lastKey: lastKey, hide: hide,
                show: show, el: el, button: button, sentence: sentence, inStore: inStore,
                MIME: MIME };
  return api;
}
