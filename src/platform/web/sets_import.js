// "Add a set" from sheets: questions and phrases exported as CSV (or any
// format quadrelle-db import reads) made into a set by the tool's own import
// and check, compiled for the page (set_import.js and .wasm). Every bad row
// is listed as the tool prints it, and nothing is kept until the set is
// sound; a sound set asks for a title, then plays. Loaded by the Sets panel
// when sheets are added.
'use strict';

// sets: what sets.js and its panel give (readSet, keep, zipSet, ...).
function quadrelSetsImport(sets) {
  let tool = null;
  function loadTool() {
    if (!tool) {
      tool = new Promise(function (resolve, reject) {
        const s = document.createElement('script');
        s.src = 'set_import.js';
        s.onload = resolve;
        s.onerror = function () { reject(new Error('set_import.js did not arrive')); };
        document.head.appendChild(s);
      }).then(function () { return quadrelSetImport(); }).then(function (m) {
        // The tool writes its files for their owner alone; here there is
        // only one (the atomic replacement's chmod sees no real umask).
        m.FS.ignorePermissions = true;
        return m;
      });
    }
    return tool;
  }
  const DATA = ['ques.db', 'quesph.db', 'picture.ndx', 'picture.db', 'fillin.db'];
  function standardData() {
    return Promise.all(DATA.map(function (n) {
      return fetch('data/' + n).then(function (r) {
        if (!r.ok) throw new Error('data/' + n + ': ' + r.status + ' ' + r.statusText);
        return r.arrayBuffer();
      }).then(function (b) { return new Uint8Array(b); });
    }));
  }
  function clear(FS, dir) {
    if (!FS.analyzePath(dir).exists) {
      FS.mkdir(dir);
      return;
    }
    for (const n of FS.readdir(dir)) if (n !== '.' && n !== '..') FS.unlink(dir + '/' + n);
  }

  // Resolves with { files: [[name, bytes]...] } or { errors: [line...] }.
  function importSheets(files) {
    return Promise.all([loadTool(), standardData(),
                        Promise.all(files.map(function (f) { return f.arrayBuffer(); }))])
      .then(function (got) {
        const m = got[0], FS = m.FS;
        clear(FS, '/in');
        clear(FS, '/base');
        DATA.forEach(function (n, k) { FS.writeFile('/base/' + n, got[1][k]); });
        // A sheet's name as the player's system gave it, less what no file
        // name in a folder may hold.
        const names = files.map(function (f, i) {
          let n = f.name.replace(/[/\0\n]/g, '_') || 'sheet' + i;
          if (n === '.' || n === '..') n = 'sheet' + i;
          FS.writeFile('/in/' + n, new Uint8Array(got[2][i]));
          return n;
        });
        const status = m.ccall('set_import', 'number', ['string'], [names.join('\n')]);
        const log = m.ccall('set_import_log', 'string', [], []).split('\n').filter(Boolean);
        if (status !== 0) return { errors: log };
        return { files: DATA.map(function (n, k) {
          const p = m.ccall('set_import_file', 'number', ['number'], [k]);
          const size = m.ccall('set_import_size', 'number', ['number'], [k]);
          return [n, m.HEAPU8.slice(p, p + size)];
        }) };
      });
  }

  // The title (and author) of a set made from sheets, then the set kept
  // and played.
  function askTitle(files, why) {
    const el = sets.el;
    const title = el('input', { id: 'sets-title', type: 'text', maxlength: '80', required: '' });
    const author = el('input', { id: 'sets-author', type: 'text', maxlength: '80' });
    const body = [
      sets.sentence('The sheets make a sound set. What is it called?'),
      el('label', { for: 'sets-title', text: 'Title' }), title,
      el('label', { for: 'sets-author', text: 'Author (may stay empty)' }), author,
    ];
    if (why) body.push(sets.sentence(why, { role: 'alert', class: 'sets-problems' }));
    body.push(el('div', { class: 'sets-actions' }, [
      sets.button('Keep and play', function () { made(files, title.value.trim(), author.value.trim()); }),
      sets.button('Cancel', function () { sets.renderPanel([]); }),
    ]));
    sets.show('Name the set', body);
    title.addEventListener('keydown', function (e) {
      if (e.key === 'Enter') made(files, title.value.trim(), author.value.trim());
    });
  }
  function made(files, title, author) {
    const why = sets.call('set_new_manifest', 'string', [title, author, '', 'en-US', Date.now() / 1000]);
    if (why) {
      askTitle(files, 'The set cannot be called that: ' + why + '.');
      return;
    }
    const read = sets.readSet(sets.zipSet(files), title + '.quadrelle');
    if (read.errors) {
      sets.renderPanel([sets.problems('Nothing was added:', read.errors)]);
      return;
    }
    sets.keep(read.set, '').then(function () { sets.reloadWith(read.set.key); });
  }

  return function add(files) {
    sets.show('Checking the sheets...', [sets.sentence('The sheets are being checked.')]);
    return importSheets(files).then(function (r) {
      if (r.errors) return sets.renderPanel([sets.problems('Nothing was added:', r.errors)]);
      askTitle(r.files, '');
    }, function (e) {
      console.warn('quadrelle: ' + e.message);
      sets.renderPanel([sets.problems('Nothing was added:', [
        'The page could not check the sheets: part of it did not arrive. Check the connection.'])]);
    });
  };
}
