// The page's sound: the speaker's tones, rendered in wasm, from the first key
// or tap. Loaded before page.js, which calls quadrelAudio once.
'use strict';

// module: the emscripten module; q: the page's record (Module.quadrel);
// page: isReady() (main is about to run), isStopped() (the game has ended).
function quadrelAudio(module, q, page) {
  let audio = null;

  function start() {
    if (!audio) {
      const AC = window.AudioContext || window.webkitAudioContext;
      if (!AC) return;
      try {
        audio = new AC();
      } catch (e) {
        console.warn('quadrel: no sound: ' + e.message);
        return;
      }
      const node = audio.createScriptProcessor(2048, 0, 1);
      node.onaudioprocess = function (ev) {
        const out = ev.outputBuffer.getChannelData(0);
        if (!page.isReady() || page.isStopped()) {
          out.fill(0);
          return;
        }
        const p = module._web_audio_render(out.length) >> 2;
        out.set(module.HEAPF32.subarray(p, p + out.length));
        q.audioBlocks++;
        for (let i = 0; i < out.length; i++) q.audioPeak = Math.max(q.audioPeak, Math.abs(out[i]));
      };
      node.connect(audio.destination);
      if (page.isReady()) module._web_audio_start(audio.sampleRate);
    }
    if (audio.state === 'suspended') audio.resume();
  }

  return {
    start: start,
    // main is about to run: the game's speaker may sound.
    ready: function () {
      if (audio) module._web_audio_start(audio.sampleRate);
    },
    close: function () {
      if (audio) audio.close();
    },
  };
}
