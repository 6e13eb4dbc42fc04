// The speaker's sound and the page's voice where the browser gives the page
// no audio worklet: a page on a plain-HTTP address of the local network is
// no secure context, and browsers keep the worklet (and the service worker)
// from it. The worklet's own processor (tone_worklet.js with
// quadrel-tone.wasm) runs here on the page's thread instead, driven by a
// ScriptProcessorNode in blocks of 128 samples, as the audio thread drives
// it; its port is a pair of message ends that deliver in a later microtask,
// as a MessagePort does. Loaded before audio.js, which calls it.
'use strict';

// audio: the AudioContext; module: quadrel-tone.wasm compiled; source: the
// text of tone_worklet.js. Returns what audio.js uses of an AudioWorkletNode:
// port (postMessage, onmessage), connect, onprocessorerror.
function quadrelToneFallback(audio, module, source) {
  const BLOCK = 128;
  const BUFFER = 2048;  // samples a callback: about 43 ms at 48 kHz

  function end() {
    return {
      onmessage: null,
      other: null,
      postMessage: function (m) {
        const to = this.other;
        queueMicrotask(function () {
          if (to.onmessage) to.onmessage({ data: m });
        });
      },
    };
  }
  const pageEnd = end(), processorEnd = end();
  pageEnd.other = processorEnd;
  processorEnd.other = pageEnd;

  // The worklet's scope: its base class, registerProcessor, sampleRate and
  // currentTime (set before each block and each message, as the audio
  // thread's clock would read then).
  let Processor = null;
  class Base {
    constructor() { this.port = processorEnd; }
  }
  const scope = new Function('AudioWorkletProcessor', 'registerProcessor', 'sampleRate',
                             'let currentTime = 0;\n' + source +
                             '\n;return function (t) { currentTime = t; };');
  const setTime = scope(Base, function (name, c) { Processor = c; }, audio.sampleRate);
  if (!Processor) throw new Error('tone_worklet.js registered no processor');

  // The next block's start on the audio clock: a change posted now lands there.
  let next = audio.currentTime;
  const processor = new Processor({ processorOptions: { module: module } });
  const deliver = processorEnd.onmessage;
  processorEnd.onmessage = function (ev) {
    setTime(Math.max(next, audio.currentTime));
    deliver(ev);
  };

  const block = new Float32Array(BLOCK);
  const outputs = [[block]];
  const script = audio.createScriptProcessor(BUFFER, 1, 1);
  const node = {
    port: pageEnd,
    onprocessorerror: null,
    connect: function (to) { script.connect(to); },
  };
  script.onaudioprocess = function (e) {
    const out = e.outputBuffer.getChannelData(0);
    const start = e.playbackTime;
    try {
      for (let i = 0; i < out.length; i += BLOCK) {
        setTime(start + i / audio.sampleRate);
        block.fill(0);
        processor.process([], outputs, {});
        out.set(block.subarray(0, Math.min(BLOCK, out.length - i)), i);
      }
    } catch (err) {
      script.onaudioprocess = null;
      if (node.onprocessorerror) node.onprocessorerror(err);
    }
    next = start + out.length / audio.sampleRate;
  };
  return node;
}
