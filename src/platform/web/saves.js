// The game's saves (playcfg.dat, hof.dat) kept in IndexedDB, one record a
// file. The game reads a save from there each time it opens it (another tab
// may have written it since), and each save goes there whole, in one
// transaction. The connection gives way at once to another tab that deletes
// or upgrades the database, and is opened again when next needed; an open
// that does not finish in time (another tab holds the database) leaves the
// page without saves, which it says in one line. Loaded before page.js,
// which calls quadrelSaves once.
'use strict';

// module: the emscripten module; q: the page's record (Module.quadrel);
// gameDir: the game's directory in the module's file system.
function quadrelSaves(module, q, gameDir) {
  const DB_NAME = 'quadrelle';
  const STORE = 'files';
  const OPEN_LIMIT_MS = 5000;
  let db = null;
  let opening = null;  // the open under way: a promise of the connection or null
  let saving = Promise.resolve();
  // The transaction that read the save the game is reading now. The game
  // runs on inside its success event until it next sleeps: a save it writes
  // meanwhile (the hall of fame: read, add the winners, write) goes into the
  // same transaction, and so does a second look at the save (whether a file
  // it could not open is there at all). Another tab's read waits for it, and
  // no tab's winners are lost to another's.
  let readingTx = null;
  // A set other than the standard one keeps its saves under a key of its
  // own, "sets/NAME/" before the file's name (NAME: its title and content
  // hash); the standard set's are the plain names.
  let prefix = '';
  // Why the page keeps no saves (once said, for the rest of its life).
  q.savesOff = null;
  q.onSavesOff = null;

  function savesOff(why, line) {
    if (q.savesOff) return;
    q.savesOff = line;
    console.warn('quadrelle: saved files cannot be kept: ' + why);
    if (q.onSavesOff) q.onSavesOff(line);
  }

  // A promise of the connection, or of null when there is none to be had
  // (the page then plays without saves).
  function openDb() {
    if (db || q.savesOff) return Promise.resolve(db);
    if (opening) return opening;
    opening = new Promise(function (resolve) {
      let timer = 0, done = false;
      function finish(d, why, line) {
        if (done) {
          if (d) d.close();  // too late: the page went on without it
          return;
        }
        done = true;
        clearTimeout(timer);
        opening = null;
        if (d) {
          db = d;
          // Another tab deletes or upgrades the database: let it.
          d.onversionchange = function () {
            d.close();
            if (db === d) db = null;
          };
          d.onclose = function () { if (db === d) db = null; };
        } else {
          savesOff(why, line);
        }
        resolve(d);
      }
      if (typeof indexedDB === 'undefined') {
        finish(null, 'this browser keeps no IndexedDB',
               'Playing without saves: this browser keeps no storage for the page.');
        return;
      }
      timer = setTimeout(function () {
        finish(null, 'the database did not open within ' + OPEN_LIMIT_MS / 1000 + ' s',
               'Playing without saves: the browser\'s storage did not answer (another ' +
               'Quadrelle tab may hold it). Reload to try again.');
      }, OPEN_LIMIT_MS);
      const cannot = 'Playing without saves: the browser\'s storage could not be opened.';
      let req;
      try {
        req = indexedDB.open(DB_NAME, 1);
      } catch (e) {
        finish(null, String(e), cannot);
        return;
      }
      req.onupgradeneeded = function () { req.result.createObjectStore(STORE); };
      req.onsuccess = function () { finish(req.result); };
      req.onerror = function (ev) {
        ev.preventDefault();
        finish(null, String(req.error), cannot);
      };
    });
    return opening;
  }

  // Puts the saves load() gave into the game's directory.
  function place(saves) {
    for (const f of saves) {
      try {
        module.FS.writeFile(gameDir + '/' + f[0], f[1]);
      } catch (e) {
        console.warn('quadrelle: the saved ' + f[0] + ' could not be put in the game\'s ' +
                     'directory: errno ' + e.errno);
      }
    }
  }

  // The stored bytes of a save, or null for a record that is none (a name
  // with a folder, as a later version might keep, or a value that is no
  // bytes): the page passes it by, as if it were not there.
  function saveBytes(name, value) {
    if (!/^[^/]+$/.test(name) || name === '.' || name === '..') return null;
    if (value instanceof Uint8Array) return value;
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    console.warn('quadrelle: the stored ' + name + ' is not a file; passed by');
    return null;
  }

  // Resolves with [name, bytes] for every kept file (the game's directory as
  // the page opens, before the game reads any of them again).
  function load() {
    return openDb().then(function (d) {
      if (!d) return [];
      return new Promise(function (resolve) {
        const saves = [];
        let tx;
        try {
          tx = d.transaction(STORE, 'readonly');
        } catch (e) {
          console.warn('quadrelle: the saved files could not be read: ' + e);
          resolve([]);
          return;
        }
        const cursor = tx.objectStore(STORE).openCursor();
        cursor.onsuccess = function () {
          const c = cursor.result;
          if (!c) return;
          let key = String(c.key);
          if (prefix && key.startsWith(prefix)) key = key.slice(prefix.length);
          else if (prefix) key = '/';  // another set's: passed by
          const bytes = key === '/' ? null : saveBytes(key, c.value);
          if (bytes) saves.push([key, bytes]);
          c.continue();
        };
        tx.oncomplete = function () { resolve(saves); };
        tx.onabort = function () {
          console.warn('quadrelle: the saved files could not be read: ' + tx.error);
          resolve([]);
        };
      });
    });
  }

  // Reads the save name in tx into the game's directory (or, when none is
  // stored, takes it from there), then resumes the game inside the success
  // event.
  function read(tx, name, wakeUp) {
    let req;
    try {
      req = tx.objectStore(STORE).get(prefix + name);
    } catch (e) {
      console.warn('quadrelle: ' + name + ' could not be read from the browser: ' + e);
      wakeUp();
      return;
    }
    req.onsuccess = function () {
      const path = gameDir + '/' + name;
      const bytes = req.result === undefined ? null : saveBytes(name, req.result);
      try {
        if (bytes) {
          module.FS.writeFile(path, bytes);
        } else if (module.FS.analyzePath(path).exists) {
          module.FS.unlink(path);
        }
      } catch (e) {
        console.error('quadrelle: ' + name + ' could not be put in the game\'s directory: errno ' +
                      e.errno);
      }
      q.saveReads++;
      readingTx = tx;
      try {
        wakeUp();
      } finally {
        readingTx = null;
      }
    };
    req.onerror = function (ev) {
      // The game reads what its directory has.
      ev.preventDefault();
      console.warn('quadrelle: ' + name + ' could not be read from the browser: ' + req.error);
      wakeUp();
    };
  }

  // The game is about to open the save name: the stored copy replaces the
  // one in its directory, then wakeUp resumes the game.
  q.fetchSave = function (name, wakeUp) {
    if (readingTx) {
      read(readingTx, name, wakeUp);
      return;
    }
    openDb().then(function (d) {
      if (!d) {
        wakeUp();
        return;
      }
      let tx;
      try {
        tx = d.transaction(STORE, 'readwrite');
      } catch (e) {
        console.warn('quadrelle: ' + name + ' could not be read from the browser: ' + e);
        wakeUp();
        return;
      }
      read(tx, name, wakeUp);
    });
  };
  q.saveReads = 0;
  // Throws when tx is no longer active.
  function put(tx, name, bytes) {
    tx.objectStore(STORE).put(bytes, prefix + name);
    return new Promise(function (resolve) {
      tx.addEventListener('complete', function () { resolve(); });
      tx.addEventListener('abort', function () {
        console.warn('quadrelle: ' + name + ' could not be kept: ' + tx.error);
        resolve();
      });
    });
  }

  // A file the game has just replaced whole goes to IndexedDB as one record
  // in one transaction: kept whole or not at all.
  q.persist = function (path) {
    if (q.savesOff) return;
    const name = path.replace(/^.*\//, '');
    let bytes;
    try {
      bytes = module.FS.readFile(gameDir + '/' + name);
    } catch (e) {
      console.error('quadrelle: ' + name + ' could not be read back to be kept: errno ' + e.errno);
      return;
    }
    let kept = null;
    if (readingTx) {
      try {
        kept = put(readingTx, name, bytes);
      } catch (e) {
        kept = null;  // no longer active: a transaction of its own
      }
    }
    if (!kept) {
      // Made in order, once the connection is there.
      kept = (db ? Promise.resolve(db) : openDb()).then(function (d) {
        if (!d) return undefined;
        try {
          return put(d.transaction(STORE, 'readwrite'), name, bytes);
        } catch (e) {
          console.warn('quadrelle: ' + name + ' could not be kept: ' + e);
          return undefined;
        }
      });
    }
    // Transactions on the store run in the order they were made.
    saving = Promise.all([saving, kept]).then(function () {});
  };
  // Resolves when every file given so far is in IndexedDB (tests).
  q.saved = function () { return saving; };

  // The set whose saves these are (before load): its key, or '' for the
  // standard set.
  function setKey(key) { prefix = key ? 'sets/' + key + '/' : ''; }

  return { load: load, place: place, setKey: setKey };
}
