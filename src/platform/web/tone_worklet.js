// The speaker's sound on the page's audio thread: an AudioWorkletProcessor
// running quadrel-tone.wasm (the window's speaker stream and tone synthesis).
// The page posts the game's speaker changes, each with its time on the page's
// clock (milliseconds, performance.timeOrigin + performance.now()); a batch
// is placed where it arrives on the audio clock, its changes keeping their
// distances. After a second of silence the worklet tells the page, which
// lets the audio context rest until the next tone.
//
// The page's own voice (voice.js) sends its samples here too, already at the
// context's rate; they are mixed into the tones as the window mixes its
// voice, so a tone never waits for speech. The worklet tells the page when
// the last sample of a text has left.
'use strict';

const REST_AFTER_S = 1;
const SPEECH_GAIN = 0.8;  // the window's
const STATS_EVERY = 64;  // blocks between the counts sent to the page

class QuadrelTone extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const instance = new WebAssembly.Instance(options.processorOptions.module, {
      wasi_snapshot_preview1: { proc_exit: function (code) { throw new Error('exit ' + code); } },
    });
    this.tone = instance.exports;
    this.tone._initialize();
    this.memory = this.tone.memory;
    this.block = null;
    this.started = false;
    this.seq = 0;           // the last batch taken in
    this.silent = 1;        // samples without a tone in a row
    this.quiet = 0;         // samples without a tone or the voice in a row
    this.restTold = false;
    this.openedAt = null;   // the page time of a gate opening not yet heard
    this.blocks = 0;
    this.peak = 0;
    this.speech = [];       // { pcm, id } blocks of the voice and { end: id } marks
    this.speechAt = 0;      // samples of the first block already played
    this.speechBlocks = 0;  // render blocks that carried speech
    this.speechHeard = 0;   // the last text whose first samples have left
    this.port.onmessage = this.message.bind(this);
  }

  message(ev) {
    const m = ev.data;
    if (m.speech !== undefined || m.speechEnd !== undefined || m.speechCut !== undefined) {
      this.voice(m);
      return;
    }
    // Where this batch lands on the audio clock: its sending is now.
    const base = currentTime - m.sent / 1000;
    const c = m.changes;
    if (!this.started) {
      this.tone.tone_start(sampleRate, currentTime, m.gate, m.divisor);
      this.started = true;
    }
    for (let i = 0; i < c.length; i += 3) {
      this.tone.tone_change(base + c[i] / 1000, c[i + 1], c[i + 2]);
      // Timed only from silence: a tone that sounds already says nothing.
      if (c[i + 1] && this.openedAt === null && this.silent > 0) this.openedAt = c[i];
    }
    this.seq = m.seq;
    this.restTold = false;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.started) return true;
    const n = out.length;
    const p = this.tone.tone_render(n, currentTime + n / sampleRate);
    // The module's memory never grows: one view of its block serves.
    if (!this.block || this.block.byteOffset !== p || this.block.length !== n) {
      this.block = new Float32Array(this.memory.buffer, p, n);
    }
    out.set(this.block);
    let peak = 0;
    for (let i = 0; i < n; i++) peak = Math.max(peak, Math.abs(out[i]));
    this.blocks++;
    const spoke = this.mixSpeech(out);
    if (peak > 0) {
      this.silent = 0;
      this.peak = Math.max(this.peak, peak);
      if (this.openedAt !== null) {
        // The block leaves the node now: the delay from the game's change.
        this.port.postMessage({ heard: Date.now() - this.openedAt });
        this.openedAt = null;
      }
    } else {
      this.silent += n;
      if (this.openedAt !== null && !this.tone.tone_pending()) this.openedAt = null;
    }
    this.quiet = spoke || peak > 0 ? 0 : this.quiet + n;
    if (this.blocks % STATS_EVERY === 0) {
      this.port.postMessage({ blocks: this.blocks, peak: this.peak, speechBlocks: this.speechBlocks });
    }
    if (!this.restTold && !this.speech.length && this.quiet >= REST_AFTER_S * sampleRate && !this.tone.tone_pending()) {
      this.restTold = true;
      this.port.postMessage({ rest: this.seq, blocks: this.blocks, peak: this.peak });
    }
    return true;
  }
}

// The voice's blocks, end marks and cuts (texts before id are dropped).
QuadrelTone.prototype.voice = function (m) {
  if (m.speechCut !== undefined) {
    const kept = this.speech.filter(function (s) { return (s.id !== undefined ? s.id : s.end) >= m.speechCut; });
    if (kept[0] !== this.speech[0]) this.speechAt = 0;
    // A text cut off still ends, for the page that waits for it.
    for (const s of this.speech) if (s.end !== undefined && s.end < m.speechCut) this.port.postMessage({ spoken: s.end });
    this.speech = kept;
  } else if (m.speech !== undefined) {
    this.speech.push({ pcm: m.speech, id: m.id });
  } else {
    this.speech.push({ end: m.speechEnd });
  }
  this.restTold = false;
};

// Adds the voice's next samples to a block of tones; true when it did.
QuadrelTone.prototype.mixSpeech = function (out) {
  let i = 0;
  let any = false;
  while (this.speech.length) {
    const s = this.speech[0];
    if (s.end !== undefined) {
      this.port.postMessage({ spoken: s.end });
      this.speech.shift();
      continue;
    }
    if (i === out.length) break;
    if (s.id !== this.speechHeard) {
      // A text's first samples leave the node now (Date.now(), as for tones).
      this.speechHeard = s.id;
      this.port.postMessage({ voiceHeard: s.id, at: Date.now() });
    }
    const take = Math.min(out.length - i, s.pcm.length - this.speechAt);
    for (let k = 0; k < take; k++) out[i + k] += s.pcm[this.speechAt + k] * SPEECH_GAIN;
    any = any || take > 0;
    i += take;
    this.speechAt += take;
    if (this.speechAt === s.pcm.length) {
      this.speech.shift();
      this.speechAt = 0;
    }
  }
  if (any) this.speechBlocks++;
  return any;
};

registerProcessor('quadrel-tone', QuadrelTone);
