// The page's listening aids, for a player who plays by ear: the Listening
// button (the game's listening mode, as `--listen` in the window), "Where am
// I" and "Say again" (F11 and Shift+F11 while the mode is on), and the
// settings: the answer clock's pace, the voice's speed, and the page's own
// voice silenced for a player whose screen reader speaks. Each is remembered
// in the browser, as the page's voice choice is; ?listen=1 (or 0) turns the
// mode on (or off) for one visit.
//
// For the screen reader: a polite live region, always there and never
// seen, into which goes as plain text everything the game shows as text or
// speaks, a screen at a time (web_listening.cpp gathers it); and the
// picture's name says which screen the game is on. Loaded before page.js,
// which calls quadrelListening once.
'use strict';

// module: the program's Module; q: the page's record (Module.quadrel);
// env: { isReady(), wake(), pause(on), view }.
function quadrelListening(module, q, env) {
  const KEYS = { mode: 'quadrelle-listening', clock: 'quadrelle-answer-clock',
                 rate: 'quadrelle-voice-rate', silent: 'quadrelle-page-voice' };
  // The answer clock's choices: what the game takes (ms a second), the words.
  const CLOCKS = [['1', 1000, 'the game\'s own pace'], ['1.5', 1500, '1.5 times as long'],
                  ['2', 2000, '2 times as long'], ['none', 0, 'no time limit']];
  // Words a minute (0: the voice's own); the window takes 80 to 450.
  const RATES = [0, 80, 120, 150, 200, 250, 300, 400, 450];
  const OWN_RATE = 175;  // espeak-ng's own speed, the device voice's rate 1
  const KEPT_UPDATES = 8;
  const params = new URLSearchParams(location.search);

  function stored(key) {
    try {
      return localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }
  function store(key, value) {
    try {
      if (value === null) localStorage.removeItem(key);
      else localStorage.setItem(key, value);
    } catch (e) {
      // Not remembered, still chosen.
    }
  }

  const asked = params.get('listen');
  const s = {
    mode: asked === '1' ? true : asked === '0' ? false : stored(KEYS.mode) === '1',
    clock: CLOCKS.find(function (c) { return c[0] === stored(KEYS.clock); }) || CLOCKS[0],
    rate: RATES.includes(Number(stored(KEYS.rate))) ? Number(stored(KEYS.rate)) : 0,
    silent: stored(KEYS.silent) === 'off',
  };

  function el(tag, attrs, children) {
    const e = document.createElement(tag);
    for (const k in attrs || {}) {
      if (k === 'text') e.textContent = attrs[k];
      else e.setAttribute(k, attrs[k]);
    }
    for (const c of children || []) e.appendChild(c);
    return e;
  }

  // ---- the live region and the picture's name ----
  const stage = document.getElementById('stage');
  const live = el('div', { id: 'live', 'aria-live': 'polite', 'aria-atomic': 'false',
                           class: 'unseen' });
  stage.appendChild(live);
  // One update a screen: each added as a paragraph (a screen reader reads
  // what is added, the same words too when asked again); old ones go.
  q.liveUpdates = 0;
  function tell(text) {
    const update = el('div', {}, text.split('\n').map(function (line) {
      return el('p', { text: line });
    }));
    live.appendChild(update);
    while (live.childElementCount > KEPT_UPDATES) live.firstElementChild.remove();
    q.liveUpdates++;
  }
  const view = env.view;
  function nameScreen(name) {
    view.setAttribute('aria-label', 'Quadrelle game screen, ' + name +
                      ': the game\'s keys work while the picture has the focus');
  }

  // ---- the bar: Listening, Where am I, Say again, Settings ----
  const bar = document.getElementById('bar');
  const before = document.getElementById('status');
  function button(id, words, attrs) {
    const b = el('button', Object.assign({ type: 'button', id: id }, attrs || {}));
    b.innerHTML = words;
    bar.insertBefore(b, before);
    return b;
  }
  const modeButton = button('listen', 'Listening <span class="state" aria-hidden="true"></span>',
                            { 'aria-pressed': 'false' });
  const whereButton = button('listen-where', 'Where am I <small>F11</small>',
                             { 'aria-keyshortcuts': 'F11' });
  const againButton = button('listen-again', 'Say again <small>Shift+F11</small>',
                             { 'aria-keyshortcuts': 'Shift+F11' });
  const settingsButton = button('settings-button', 'Settings', { 'aria-haspopup': 'dialog' });

  function showMode() {
    modeButton.setAttribute('aria-pressed', s.mode ? 'true' : 'false');
    modeButton.querySelector('.state').textContent = s.mode ? 'on' : 'off';
    whereButton.hidden = !s.mode;
    againButton.hidden = !s.mode;
  }
  modeButton.addEventListener('click', function () {
    s.mode = !s.mode;
    store(KEYS.mode, s.mode ? '1' : '0');
    showMode();
    if (env.isReady()) module._web_listen_set(s.mode ? 1 : 0);
    tell(s.mode ? 'Listening mode on: F11 says where we are, Shift+F11 says it again.'
                : 'Listening mode off.');
  });
  function ask(again) {
    if (env.isReady() && module._web_listen_ask(again ? 1 : 0)) env.wake();
  }
  whereButton.addEventListener('click', function () { ask(false); });
  againButton.addEventListener('click', function () { ask(true); });

  // ---- the settings, over the page (the game waits meanwhile) ----
  function select(id, label, choices, chosen, change) {
    const box = el('select', { id: id }, choices.map(function (c) {
      const o = el('option', { value: c[0], text: c[1] });
      if (c[0] === chosen) o.selected = true;
      return o;
    }));
    box.addEventListener('change', function () { change(box.value); });
    return el('p', {}, [el('label', { for: id, text: label }), box]);
  }
  const silentBox = el('input', { type: 'checkbox', id: 'page-voice-off' });
  silentBox.checked = s.silent;
  silentBox.addEventListener('change', function () {
    s.silent = silentBox.checked;
    store(KEYS.silent, s.silent ? 'off' : null);
    if (q.showVoiceLine) q.showVoiceLine();
  });
  const close = el('button', { type: 'button', id: 'settings-close', text: 'Close' });
  const panel = el('div', { id: 'settings', role: 'dialog', 'aria-modal': 'true',
                            'aria-labelledby': 'settings-title', hidden: '' }, [
    el('h2', { id: 'settings-title', text: 'Settings' }),
    select('answer-clock', 'Answer clock: ', CLOCKS.map(function (c) { return [c[0], c[2]]; }),
           s.clock[0], function (v) {
             s.clock = CLOCKS.find(function (c) { return c[0] === v; });
             store(KEYS.clock, s.clock[0] === '1' ? null : s.clock[0]);
             if (env.isReady()) module._web_answer_clock(s.clock[1]);
           }),
    select('voice-rate', 'Voice speed: ', RATES.map(function (r) {
      return [String(r), r ? r + ' words a minute' : 'the voice\'s own'];
    }), String(s.rate), function (v) {
      s.rate = Number(v);
      store(KEYS.rate, s.rate ? String(s.rate) : null);
    }),
    el('p', {}, [silentBox, el('label', { for: 'page-voice-off',
      text: ' Silence the page\'s voice: my screen reader reads the game' })]),
    el('p', { class: 'settings-note', text: 'A new answer clock runs from the game\'s next ' +
              'prompt. F9 still switches the game\'s voice on and off.' }),
    close]);
  document.getElementById('game').appendChild(panel);
  function closePanel() {
    panel.hidden = true;
    env.pause(false);
    settingsButton.focus();
  }
  settingsButton.addEventListener('click', function () {
    env.pause(true);
    panel.hidden = false;
    document.getElementById('answer-clock').focus();
  });
  close.addEventListener('click', closePanel);
  panel.addEventListener('keydown', function (e) {
    if (e.key === 'Escape') {
      e.preventDefault();
      closePanel();
    }
  });

  // ---- the voice: silenced, or at the speed chosen ----
  const speak = q.speak;
  q.speak = function (text) {
    if (!s.silent) speak(text);
  };
  q.voiceSilenced = function () { return s.silent; };
  if (q.showVoiceLine) q.showVoiceLine();
  q.voiceRate = function () { return s.rate; };
  q.deviceVoiceRate = function () { return s.rate ? s.rate / OWN_RATE : 1; };

  // The typing field is the touch keyboard's (page.js focuses it): not a
  // stop of its own for Tab, where it would be unseen.
  const typing = document.getElementById('typing');
  if (typing) typing.tabIndex = -1;
  // The Voice and Sound buttons are keys of the touch pad too, which keep
  // out of Tab's way (page.js sets them so once it has run); in the bar Tab
  // reaches them as every button.
  function barKeysReachable() {
    for (const id of ['voice', 'sound']) {
      const b = document.getElementById(id);
      if (b && b.parentElement === bar) b.tabIndex = 0;
    }
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', barKeysReachable);
  else setTimeout(barKeysReachable, 0);

  // Tab and Shift+Tab move through the page's controls: always while the
  // mode is on, and from any control of the page; only from the picture
  // with the mode off are they the game's, as they always were.
  function pageKey(e) {
    if (e.key !== 'Tab') return false;
    if (s.mode) return true;
    const t = e.target;
    return !!(t && t.closest && t !== view &&
              t.closest('button, select, input, textarea, summary, a, [role="dialog"]'));
  }

  showMode();
  return {
    pageKey: pageKey,
    asked: function () { return s.mode; },
    clockMs: function () { return s.clock[1]; },
    live: function (text) { tell(text); },
    screen: nameScreen,
  };
}
