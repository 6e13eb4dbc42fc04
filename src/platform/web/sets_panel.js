// The Sets panel over the game: the standard set and every set the browser
// keeps, each with Play, Save as a file and Remove (which asks first), and
// "Add a set" from a set file or from sheets (sets_import.js). Loaded with
// sets.js's other parts; keys, taps and screen readers work alike (real
// buttons, a named list), and the game waits while the panel is open.
'use strict';

// sets: what sets.js gives; env: page.js's (pause); script(src): loads a
// script once.
function quadrelSetsPanel(sets, env, script) {
  const { setLast, el, MIME, call, hide, show, allKept, button, inStore, lastKey, sentence,
          readSet, keep, root } = sets;
  let importer = null;

  // ---- the Sets panel: the standard set and every kept set ----
  function reloadWith(key) {
    setLast(key);
    const p = new URLSearchParams(location.search);
    p.delete('set');
    const search = p.toString();
    location.replace(location.pathname + (search ? '?' + search : ''));
  }
  function fileName(title) {
    return (title.replace(/[\\/:*?"<>|\x00-\x1f]+/g, '_').trim() || 'set') + '.quadrelle';
  }
  function download(bytes, title) {
    const a = el('a', { href: URL.createObjectURL(new Blob([bytes], { type: MIME })),
                        download: fileName(title) });
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(a.href); }, 10000);
  }
  // A set file made in the page: the mimetype entry first and stored, the
  // manifest, the five data files.
  function zipSet(files) {
    const entries = { mimetype: [fflate.strToU8(MIME), { level: 0 }],
                      'manifest.txt': fflate.strToU8(call('set_field', 'string', [5])) };
    for (const f of files) entries[f[0]] = f[1];
    return fflate.zipSync(entries, { level: 9, mtime: new Date(1980, 0, 1) });
  }
  function standardFile() {
    const names = call('set_entry_names', 'string').split('\n').slice(0, 5);
    return Promise.all(names.map(function (n) {
      return fetch('data/' + n).then(function (r) {
        if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
        return r.arrayBuffer();
      }).then(function (b) { return [n, new Uint8Array(b)]; });
    })).then(function (files) {
      call('set_new_manifest', 'string', ['Quadrelle', '', '', 'en-US', Date.now() / 1000]);
      return zipSet(files);
    });
  }
  function closePanel() {
    hide();
    env.pause(false);
    const view = document.getElementById('view');
    if (view && !view.hidden) view.focus();
  }
  root.addEventListener('keydown', function (e) {
    if (e.key === 'Escape' && root.dataset.panel === '1') {
      e.preventDefault();
      closePanel();
    }
  });
  function openPanel() {
    env.pause(true);
    return renderPanel([]);
  }
  // notes: elements shown under the list (what an added file held wrong).
  function renderPanel(notes) {
    return allKept().catch(function () { return []; }).then(function (kept) {
      kept.sort(function (a, b) { return a.title.localeCompare(b.title); });
      const playing = env.q.set ? env.q.set.key : '';
      const items = [{ key: '', title: 'The standard set', author: '' }].concat(kept);
      const list = el('ul', { class: 'sets-list', 'aria-label': 'Sets in this browser' },
        items.map(function (item) {
          const name = item.key ? '"' + item.title + '"' : item.title;
          return el('li', {}, [
            el('span', { class: 'sets-title', text: name + (item.author ? ' by ' + item.author : '') +
                         (item.key === playing ? ' (playing)' : '') }),
            button('Play', function () { reloadWith(item.key); }, { 'aria-label': 'Play ' + name }),
            button('Save as a file', function () {
              if (item.key) download(item.file, item.title);
              else standardFile().then(function (b) { download(b, 'Quadrelle'); });
            }, { 'aria-label': 'Save ' + name + ' as a file' }),
            item.key ? button('Remove', function () { askRemove(item); },
                              { 'aria-label': 'Remove ' + name }) : el('span'),
          ]);
        }));
      const picker = el('input', { type: 'file', id: 'sets-file', multiple: '',
                                   accept: '.quadrelle,.csv,text/csv,' + MIME });
      picker.addEventListener('change', function () { add(Array.from(picker.files)); });
      show('Sets', [list,
        el('div', { class: 'sets-add' }, [
          el('label', { for: 'sets-file', text: 'Add a set (a .quadrelle file, or a questions ' +
                        'sheet and a phrases sheet as CSV; or drop them here): ' }), picker]),
        ...notes,
        el('div', { class: 'sets-actions' }, [button('Close', closePanel)])]);
      root.dataset.panel = '1';
    });
  }
  function askRemove(item) {
    show('Remove a set?', [
      sentence('Remove "' + item.title + '" from this browser? Its hall of fame stays, ' +
               'and comes back if the set is added again.'),
      el('div', { class: 'sets-actions' }, [
        button('Remove', function () {
          inStore('readwrite', function (s) { return s.delete(item.key); }).then(function () {
            if (lastKey() === item.key) setLast('');
            renderPanel([]);
          });
        }),
        button('Keep it', function () { renderPanel([]); })]),
    ]);
    root.dataset.panel = '1';
  }
  function problems(heading, lines) {
    return el('div', { class: 'sets-problems', role: 'alert' }, [
      sentence(heading),
      el('ul', { 'aria-label': 'Problems' }, lines.map(function (l) { return el('li', { text: l }); }))]);
  }
  function readFile(f) {
    return f.arrayBuffer().then(function (b) { return new Uint8Array(b); });
  }
  // Files picked or dropped: a set file is checked and kept whole, or
  // nothing is kept and every fault is listed.
  function add(files) {
    const setFile = files.find(function (f) { return /\.quadrelle$/i.test(f.name); });
    if (setFile) {
      return readFile(setFile).then(function (bytes) {
        const read = readSet(bytes, setFile.name);
        if (read.errors) return renderPanel([problems('Nothing was added:', read.errors)]);
        return keep(read.set, '').then(function () { reloadWith(read.set.key); });
      });
    }
    if (!importer) {
      importer = script('sets_import.js').then(function () { return quadrelSetsImport(sets); });
    }
    return importer.then(function (add) { return add(files); }, function () {
      return renderPanel([problems('Nothing was added:', [
        'The page could not check the sheets: part of it did not arrive. Check the connection.'])]);
    });
  }
  root.addEventListener('dragover', function (e) { e.preventDefault(); });
  root.addEventListener('drop', function (e) {
    e.preventDefault();
    if (e.dataTransfer && e.dataTransfer.files.length) add(Array.from(e.dataTransfer.files));
  });

  return { openPanel: openPanel, renderPanel: renderPanel, problems: problems, zipSet: zipSet,
           reloadWith: reloadWith };
}
