// The game's saves (playcfg.dat, hof.dat) kept in IndexedDB. Loaded before
// page.js, which calls quadrelSaves once.
'use strict';

// module: the emscripten module; q: the page's record (Module.quadrel);
// gameDir: the game's directory in the module's file system.
function quadrelSaves(module, q, gameDir) {
  const DB_NAME = 'quadrelle';
  const STORE = 'files';
  let db = null;
  let saving = Promise.resolve();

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
  // Resolves with [name, bytes] for every kept file.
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
      console.warn('quadrel: saved files cannot be kept in this browser: ' + e);
      return [];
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
      console.error('quadrel: ' + name + ' could not be read back to be kept: errno ' + e.errno);
      return;
    }
    saving = saving.then(function () {
      return new Promise(function (resolve) {
        const tx = db.transaction(STORE, 'readwrite');
        tx.objectStore(STORE).put(bytes, name);
        tx.oncomplete = function () { resolve(); };
        tx.onerror = tx.onabort = function () {
          console.warn('quadrel: ' + name + ' could not be kept: ' + tx.error);
          resolve();
        };
      });
    });
  };
  // Resolves when every file given so far is in IndexedDB (tests).
  q.saved = function () { return saving; };

  return { load: load };
}
