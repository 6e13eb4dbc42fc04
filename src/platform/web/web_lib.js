// The game's calls into the page (see web_backend.cpp). Each is a thin step
// to Module.quadrel, which page.js sets up before the game starts.
mergeInto(LibraryManager.library, {
  // Sleeps ms milliseconds, or less when a key or the page wakes the game.
  web_wait: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      Module.quadrel.sleep(ms, wakeUp);
    });
  },
  web_key_wait: function() { Module.quadrel.keyReads++; },
  web_canvas_open: function() { return Module.quadrel.openCanvas() ? 1 : 0; },
  web_present: function(rgba) { Module.quadrel.present(HEAPU8.subarray(rgba, rgba + 640 * 350 * 4)); },
  web_text_mode: function() { Module.quadrel.textMode(); },
  web_seed: function(out) {
    var seed = Module.quadrel.seed();
    if (seed === null) return 0;
    HEAPU32[out >> 2] = seed;
    return 1;
  },
  web_speech_state: function() { return Module.quadrel.speechState(); },
  web_speak: function(text) { Module.quadrel.speak(UTF8ToString(text)); },
  web_persist: function(path) { Module.quadrel.persist(UTF8ToString(path)); },
  web_stdout: function(text) { Module.quadrel.stdout(UTF8ToString(text)); },
  web_exit: function(code) { Module.quadrel.exit(code); },
});
