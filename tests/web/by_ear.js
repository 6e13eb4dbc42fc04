// A player who cannot see, in the page: it knows the content sources (as a
// player could read them) and hears only the live region, line by line, as
// a screen reader is told of it; it answers the last thing asked once the
// page is quiet (listening_test.js).
'use strict';
const fs = require('fs');
const path = require('path');

// ---- what the bot knows: the content sources, as a player could read them ----

let dataDir = null;

function lines(file) {
  return fs.readFileSync(path.join(dataDir, file), 'utf8').split('\n');
}

// Each question, shown and spoken, to its right answer, shown and spoken.
function questionSource() {
  const answers = new Map();
  let q = null, last = '';
  for (const line of lines('questions.txt')) {
    if (line.startsWith('Q: ')) {
      q = { shown: line.slice(3), said: null, answer: null, answerSaid: null };
      answers.set(q.shown, q);
      last = 'Q';
    } else if (line.startsWith('A: ') && q) {
      q.answer = line.slice(3);
      last = 'A';
    } else if (line.startsWith('say: ') && q) {
      if (last === 'Q') answers.set(q.said = line.slice(5), q);
      if (last === 'A') q.answerSaid = line.slice(5);
    } else if (line.startsWith('W: ')) {
      last = 'W';
    }
  }
  return answers;
}

// "CATEGORY  TYPE  answer" lines after skip words.
function labelled(file, skip) {
  return lines(file).filter(function (l) { return l.trim() && !l.startsWith('#'); }).map(function (l) {
    const w = l.trim().split(/\s+/).slice(skip);
    return { labels: w[0] + ', ' + w[1], answer: w.slice(2).join(' ') };
  });
}

// "blank blank, e blank" against a phrase: every heard letter in its place.
function fits(pattern, phrase) {
  let heard = '';
  for (let w of pattern.split(/\s+/).filter(Boolean)) {
    const end = w.endsWith(',');
    if (end) w = w.slice(0, -1);
    heard += w === 'blank' ? '?' : w[0].toUpperCase();
    if (end) heard += ' ';
  }
  if (heard.length !== phrase.length) return false;
  for (let i = 0; i < phrase.length; i++) {
    const p = phrase[i].toUpperCase();
    if (heard[i] === '?' ? p === ' ' : heard[i] !== p) return false;
  }
  return true;
}

function gist(s) { return s.toLowerCase().replace(/[^a-z0-9]/g, ''); }

// The bot's ears and its choices: it hears the live region's lines one by
// one and, once the page is quiet, answers the last thing asked.
function listener(data) {
  dataDir = data;
  const answers = questionSource();
  const phrases = labelled('phrases.txt', 0);
  const pictures = labelled('pictures.txt', 1);
  const b = { heard: [], question: null, offered: null, fill: '', pic: '', pattern: '',
              prompt: null, isIt: false, setUp: false, askedWhere: false, ended: false };
  const PROMPTS = ['Press <ENTER> when finished.', 'Are you finished?', 'Press any key to continue.',
    'Press any key to begin.', 'Are you satisfied with your selections?',
    'Press X to select, D select square.', 'Do you want to solve the fill-in puzzle?',
    'Do you want to solve the picture puzzle?', 'Enter the answer to the fill-in puzzle.',
    'Enter the answer to the picture puzzle.'].map(gist);
  function after(s, head) {
    const at = s.indexOf(head);
    return at < 0 ? null : s.slice(at + head.length).split('.')[0];
  }
  b.hear = function (s) {
    b.heard.push(s);
    if (answers.has(s)) b.question = answers.get(s);
    if (b.isIt) {
      b.offered = s;
      b.prompt = 'offer';
    }
    b.isIt = gist(s) === 'isit';
    if (PROMPTS.includes(gist(s)) || s.startsWith('Thanks for playing.')) b.prompt = s;
    for (const [head, key] of [['The fill-in: ', 'fill'], ['The picture: ', 'pic'],
                               [' words: ', 'pattern'], [' word: ', 'pattern']]) {
      const got = after(s, head);
      if (got !== null) b[key] = got;
    }
  };
  function only(all, labels, pattern) {
    const found = all.filter(function (l) {
      return l.labels === labels && (!pattern || fits(pattern, l.answer));
    });
    return found.length === 1 ? found[0].answer : '';
  }
  // The keys for what was asked last, by their names for page.keyboard (a
  // line of text for a puzzle's answer and the form's fields).
  b.decide = function () {
    const p = b.prompt;
    b.prompt = null;
    if (!p) return [];
    const is = function (text) { return gist(p) === gist(text); };
    if (is('Press <ENTER> when finished.')) {
      if (b.setUp) return [];
      b.setUp = true;
      // One round, one square a turn, Ann and Bob; the form heard first.
      return ['F11', { type: '1 1 Ann       Bob                           ' },
              'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter'];
    }
    if (is('Are you finished?') || is('Are you satisfied with your selections?')) return ['y'];
    if (p === 'offer') {
      const q = b.question;
      const right = q && (b.offered === q.answer || b.offered === q.answerSaid);
      return [right ? 'y' : 'n'];
    }
    if (is('Press any key to continue.') && !b.askedWhere) {
      b.askedWhere = true;  // the first board: where are we, and again, by the buttons
      return [{ click: '#listen-where' }, { click: '#listen-again' }, 'Space'];
    }
    if (is('Press any key to continue.') || is('Press any key to begin.')) return ['Space'];
    if (is('Do you want to solve the fill-in puzzle?')) {
      return [only(phrases, b.fill, b.pattern) ? 'y' : 'n'];
    }
    if (is('Do you want to solve the picture puzzle?')) return ['n'];
    if (is('Enter the answer to the fill-in puzzle.')) {
      return [{ type: only(phrases, b.fill, b.pattern) || 'x' }, 'Enter'];
    }
    if (is('Enter the answer to the picture puzzle.')) {
      return [{ type: only(pictures, b.pic, '') || 'x' }, 'Enter'];
    }
    if (is('Press X to select, D select square.')) {
      const keys = ['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft'];
      for (let sq = 41; sq <= 65; sq++) {
        if (sq !== 41) keys.push(sq % 10 === 1 ? 'ArrowDown' : 'ArrowRight');
        if (sq % 10 === 1 && sq !== 41) for (let i = 0; i < 9; i++) keys.push('ArrowLeft');
        keys.push('x');
      }
      return keys;
    }
    if (p.startsWith('Thanks for playing.') && !b.ended) {
      b.ended = true;
      return ['Escape'];
    }
    return [];
  };
  return b;
}

// An init script: every update added to the live region, line by line, as
// a screen reader is told of it.
function liveRecorder() {
  window.heard = [];
  document.addEventListener('DOMContentLoaded', function () {
    new MutationObserver(function (records) {
      for (const r of records) {
        for (const n of r.addedNodes) {
          if (n.nodeType === 1) for (const p of n.querySelectorAll('p')) window.heard.push(p.textContent);
        }
      }
    }).observe(document.getElementById('live'), { childList: true });
  });
}

// Presses the bot's keys. Each goes into script as the headless driver's
// key script names it, after a wait as long as the page's since the key
// before (clock.last, Date.now() of it): the driver's game then meets each
// key where the page's did.
async function press(page, keys, script, clock) {
  const NAMES = { ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down',
                  Escape: 'Esc', F11: 'Where', '#listen-where': 'Where', '#listen-again': 'Again' };
  function pressed(name) {
    const now = Date.now();
    if (now > clock.last) script.push('wait ' + (now - clock.last));
    clock.last = now;
    script.push(name);
  }
  for (const k of keys) {
    if (k.click) {
      pressed(NAMES[k.click]);
      await page.click(k.click);
      // The picture takes the keys again, as a player would click it.
      await page.focus('#view');
    } else if (k.type !== undefined) {
      for (const c of k.type) {
        pressed(c === ' ' ? 'Space' : 'type ' + c);
        await page.keyboard.press(c === ' ' ? 'Space' : c);
        await page.waitForTimeout(40);
      }
    } else {
      pressed(NAMES[k] || k);
      await page.keyboard.press(k);
      await page.waitForTimeout(40);
    }
  }
}

// Plays by the live region alone until the game ends; the keys go into
// script (see press).
async function playByLiveRegion(page, bot, script, clock) {
  let seen = 0, quiet = 0;
  // Nothing new for a minute: the game is stuck.
  for (let step = 0; quiet < 600; step++) {
    await page.waitForTimeout(100);
    const st = await page.evaluate(function (n) {
      return { lines: window.heard.slice(n), exit: Module.quadrel.exitCode };
    }, seen);
    if (st.exit !== null) return;
    if (st.lines.length) {
      seen += st.lines.length;
      for (const l of st.lines) bot.hear(l);
      quiet = 0;
      continue;
    }
    if (++quiet < 4) continue;
    await press(page, bot.decide(), script, clock);
  }
  throw new Error('the game did not end; last heard: ' + JSON.stringify(bot.heard.slice(-6)));
}

module.exports = { listener, liveRecorder, press, playByLiveRegion };
