// The game's calls into the page (see web_backend.cpp). Each is a thin step
// to Module.quadrel, which page.js sets up before the game starts.
mergeInto(LibraryManager.library, {
  // Sleeps ms milliseconds (ms < 0: until a key or the page wakes the game),
  // or less when a key or the page wakes the game.
  web_wait: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      Module.quadrel.sleeps = (Module.quadrel.sleeps || 0) + 1;
      // A timer that never comes due, for a wait that only a key ends.
      Module.quadrel.sleep(ms < 0 ? 0x7fffffff : ms, wakeUp);
    });
  },
  web_key_wait: function() { Module.quadrel.keyReads++; },
  web_canvas_open: function() { return Module.quadrel.openCanvas() ? 1 : 0; },
  // The frame in RGBA, of which rows [top, end) changed since the last.
  web_present: function(rgba, top, end) {
    Module.quadrel.present(HEAPU8.subarray(rgba, rgba + 640 * 350 * 4), top, end);
  },
  web_text_mode: function() { Module.quadrel.textMode(); },
  web_seed: function(out) {
    var seed = Module.quadrel.seed();
    if (seed === null) return 0;
    HEAPU32[out >> 2] = seed;
    return 1;
  },
  web_speaker: function(gate, divisor) { Module.quadrel.speaker(gate, divisor); },
  web_speech_present: function() { return Module.quadrel.speechPresent() ? 1 : 0; },
  web_speak: function(text) { Module.quadrel.speak(UTF8ToString(text)); },
  // Brings the stored copy of a save into the game's directory before the
  // game opens it; the game sleeps meanwhile.
  web_save_fetch: function(path) {
    var name = UTF8ToString(path);
    return Asyncify.handleSleep(function(wakeUp) {
      Module.quadrel.fetchSave(name, wakeUp);
    });
  },
  web_persist: function(path) { Module.quadrel.persist(UTF8ToString(path)); },
  web_stdout: function(text) { Module.quadrel.stdout(UTF8ToString(text)); },
  web_exit: function(code) { Module.quadrel.exit(code); },
});
