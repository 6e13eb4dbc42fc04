// The page's own voice: espeak-ng (voice/espeak-ng.js, built for the browser)
// in a worker of its own, so that the game never waits on it. It loads the
// one voice the site holds (voice/LANG.data, see voice/make_voice.js), then
// says the texts the page sends, one after the other, and sends back their
// samples as they come, resampled linearly to the audio context's rate, as
// the window's voice does.
//
// From the page: { open: lang }, { say: text, id, rate, wpm } (wpm the
// speed in words a minute, 0 the voice's own), { cut: id } (texts before id
// are not said); to the page: { ready: rate } or { failed: why },
// { pcm: Float32Array, id } and { done: id }.
// Node's tests import openVoice to read the same voice's phonemes.

// Opens espeak-ng with the voice of lang; read(file) gives a file of the
// voice folder as an ArrayBuffer (fetch in the page, the disk in Node).
export async function openVoice(read, lang, espeakUrl) {
  const got = await Promise.all([read(lang + '.json'), read(lang + '.data')]);
  const index = JSON.parse(new TextDecoder().decode(got[0]));
  const data = new Uint8Array(got[1]);
  // The package's data file holds every language; each file of this one
  // goes back where it stood, the rest stays zeros that nothing reads.
  const whole = new ArrayBuffer(index.packageSize);
  const bytes = new Uint8Array(whole);
  let from = 0;
  for (const f of index.files) {
    if (f.at + f.length > bytes.length || from + f.length > data.length) {
      throw new Error('voice/' + lang + '.data does not match its index');
    }
    bytes.set(data.subarray(from, from + f.length), f.at);
    from += f.length;
  }
  const create = (await import(espeakUrl)).default;
  const m = await create({
    getPreloadedPackage: function () { return whole; },
    print: function () {},
    printErr: function (s) { console.warn('espeak-ng: ' + s); },
  });
  const engine = new m.eSpeakNGWorker();
  if (engine.set_voice(lang.toLowerCase()) !== 0) throw new Error('espeak-ng has no voice ' + lang);
  // The package synthesizes with phoneme input on (a name given as its
  // phonemes, [[...]], in a spoken form); espeak-ng reads its phonemes with
  // the options of the last synthesis, so one short text said first makes
  // phonemes() read a text as say() does from the start.
  engine.synthesize('.', function () { return true; });

  // espeak-ng's phonemes in its own letters, as `espeak-ng -q -x` writes
  // them: the package joins each word's phonemes with '_', which comes off
  // (a pause phoneme begins with '_' of its own); clauses joined by a space.
  function phonemes(text) {
    const p = engine.convert_to_phonemes(text, false).ptr;
    const heap = m.HEAPU8;
    let end = p;
    while (heap[end]) end++;
    const raw = new TextDecoder().decode(heap.subarray(p, end));
    return raw.split(' | ').map(function (clause) {
      let out = '';
      let starts = true;
      for (const c of clause) {
        if (c === ' ') {
          out += c;
          starts = true;
        } else if (starts) {
          out += c;
          starts = false;
        } else if (c === '_') {
          starts = true;
        } else {
          out += c;
        }
      }
      return out.trim();
    }).filter(function (c) { return c !== ''; }).join(' ');
  }

  // Says text; each block of samples (Int16Array at rate()) goes to block,
  // which returns true to stop.
  function say(text, block) {
    engine.synthesize(text, function (samples) { return block(samples); });
  }
  // The speed in words a minute; 0 for the voice's own.
  const ownRate = engine.get_rate();
  function setRate(wpm) { engine.set_rate(wpm > 0 ? wpm : ownRate); }
  return { rate: engine.get_samplerate(), say: say, phonemes: phonemes, setRate: setRate };
}

// Linear resampling across the blocks of one text, as the window does.
function resampler(from, to) {
  const step = from / to;  // input samples per output sample
  let pos = 0;             // the next output's place in the input, after `last`
  let last = 0;
  return function (wav) {
    const n = wav.length;
    const out = new Float32Array(Math.max(0, Math.ceil((n - 1 - pos) / step)));
    let k = 0;
    while (pos < n - 1 && k < out.length) {
      const i = Math.floor(pos);
      const f = pos - i;
      const a = i < 0 ? last : wav[i] / 32768;
      const b = wav[i + 1] / 32768;
      out[k++] = a + (b - a) * f;
      pos += step;
    }
    pos -= n;
    last = wav[n - 1] / 32768;
    return k === out.length ? out : out.subarray(0, k);
  };
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
  let voice = null;
  const queue = [];      // [text, id, rate, wpm] not said yet
  let cutBefore = 0;
  let busy = false;
  let wpmSet = 0;        // the speed set on the voice (0: never changed, its own)

  function sayNext() {
    busy = false;
    if (!voice) return;
    while (queue.length && queue[0][1] < cutBefore) queue.shift();
    if (!queue.length) return;
    const [text, id, rate, wpm] = queue.shift();
    const resample = resampler(voice.rate, rate);
    if ((wpm || 0) !== wpmSet) {
      wpmSet = wpm || 0;
      voice.setRate(wpmSet);
    }
    try {
      voice.say(text, function (wav) {
        if (!wav.length) return false;
        const pcm = resample(wav);
        if (pcm.length) self.postMessage({ pcm: pcm, id: id }, [pcm.buffer]);
        return false;
      });
    } catch (e) {
      console.warn('quadrelle: the voice failed to say a text: ' + (e.message || e));
    }
    self.postMessage({ done: id });
    // One text a turn: a cut sent meanwhile is read before the next.
    busy = true;
    setTimeout(sayNext, 0);
  }

  self.onmessage = function (ev) {
    const m = ev.data;
    if (m.open) {
      const base = new URL('voice/', self.location.href);
      openVoice(function (file) {
        return fetch(new URL(file, base)).then(function (r) {
          if (!r.ok) throw new Error('voice/' + file + ': ' + r.status + ' ' + r.statusText);
          return r.arrayBuffer();
        });
      }, m.open, new URL('espeak-ng.js', base).href).then(function (v) {
        voice = v;
        self.postMessage({ ready: v.rate });
        if (!busy) sayNext();
      }, function (e) {
        self.postMessage({ failed: e.message || String(e) });
      });
    } else if (m.say !== undefined) {
      queue.push([m.say, m.id, m.rate, m.wpm]);
      if (!busy) {
        busy = true;
        setTimeout(sayNext, 0);
      }
    } else if (m.cut !== undefined) {
      cutBefore = Math.max(cutBefore, m.cut);
    }
  };
}
