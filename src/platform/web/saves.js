// The game's saves (playcfg.dat, hof.dat) kept in IndexedDB, one record a
// file. The game reads a save from there each time it opens it (another tab
// may have written it since), and each save goes there whole, in one
// transaction. Loaded before page.js, which calls quadrelSaves once.
'use strict';

// module: the emscripten module; q: the page's record (Module.quadrel);
// gameDir: the game's directory in the module's file system.
function quadrelSaves(module, q, gameDir) {
  const DB_NAME = 'quadrelle';
  const STORE = 'files';
  let db = null;
  let saving = Promise.resolve();
  // The transaction that read the save the game is reading now. The game
  // runs on inside its success event until it next sleeps, and a save it
  // writes meanwhile (the hall of fame: read, add the winners, write) goes
  // into the same transaction: another tab's read waits for it, and no
  // tab's winners are lost to another's.
  let readingTx = null;

  function openDb() {
    return new Promise(function (resolve, reject) {
      if (typeof indexedDB === 'undefined') {
        reject(new Error('this browser keeps no IndexedDB'));
        return;
      }
      const req = indexedDB.open(DB_NAME, 1);
      req.onupgradeneeded = function () { req.result.createObjectStore(STORE); };
      req.onsuccess = function () { resolve(req.result); };
      req.onerror = function () { reject(req.error); };
    });
  }
  // Resolves with [name, bytes] for every kept file (the game's directory as
  // the page opens, before the game reads any of them again).
  function load() {
    return openDb().then(function (d) {
      db = d;
      return new Promise(function (resolve, reject) {
        const saves = [];
        const tx = db.transaction(STORE, 'readonly');
        const cursor = tx.objectStore(STORE).openCursor();
        cursor.onsuccess = function () {
          const c = cursor.result;
          if (!c) return;
          saves.push([String(c.key), c.value]);
          c.continue();
        };
        tx.oncomplete = function () { resolve(saves); };
        tx.onerror = function () { reject(tx.error); };
      });
    }).catch(function (e) {
      console.warn('quadrelle: saved files cannot be kept in this browser: ' + e);
      return [];
    });
  }

  // The game is about to open the save name: the stored copy replaces the
  // one in its directory (or, when none is stored, the file is not there
  // either), then wakeUp resumes the game.
  q.fetchSave = function (name, wakeUp) {
    if (!db) {
      wakeUp();
      return;
    }
    let tx;
    try {
      tx = db.transaction(STORE, 'readwrite');
    } catch (e) {
      console.warn('quadrelle: ' + name + ' could not be read from the browser: ' + e);
      wakeUp();
      return;
    }
    const req = tx.objectStore(STORE).get(name);
    req.onsuccess = function () {
      const path = gameDir + '/' + name;
      try {
        if (req.result !== undefined) {
          module.FS.writeFile(path, req.result);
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
  };
  q.saveReads = 0;

  // Throws when tx is no longer active.
  function put(tx, name, bytes) {
    tx.objectStore(STORE).put(bytes, name);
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
    if (!db) return;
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
      try {
        kept = put(db.transaction(STORE, 'readwrite'), name, bytes);
      } catch (e) {
        console.warn('quadrelle: ' + name + ' could not be kept: ' + e);
        return;
      }
    }
    // Transactions on the store run in the order they were made.
    saving = Promise.all([saving, kept]).then(function () {});
  };
  // Resolves when every file given so far is in IndexedDB (tests).
  q.saved = function () { return saving; };

  return { load: load };
}
