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
  web_present: function(rgba) { Module.quadrel.present(HEAPU8.subarray(rgba, rgba + 640 * 350 * 4)); },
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

  // ---- playing together (web_together.cpp; docs/stream-format.md) ----
  // Module.quadrel.together, set before main: absent or null alone (0), the
  // host (1), a guest, a watcher or a saved game watched (2).
  web_together_role: function() {
    var t = Module.quadrel.together;
    if (!t) return 0;
    return t.role === 'host' ? 1 : 2;
  },
  // The together's build (0) or set (1) into buf; its length.
  web_together_field: function(which, buf, size) {
    var t = Module.quadrel.together || {};
    var v = String((which === 0 ? t.build : t.set) || '');
    return stringToUTF8(v, buf, size);
  },
  // The host's stream: its next bytes, a copy the page may keep.
  web_stream_out: function(data, size) {
    if (Module.quadrel.streamOut) Module.quadrel.streamOut(HEAPU8.slice(data, data + size));
  },
  // A guest at the head of the stream sleeps until _web_stream_in brings more.
  web_stream_wait: function() {
    return Asyncify.handleSleep(function(wakeUp) { Module.quadrelStreamWake = wakeUp; });
  },
  web_stream_wake: function() {
    var w = Module.quadrelStreamWake;
    Module.quadrelStreamWake = null;
    if (w) setTimeout(w, 0);
  },
  web_send_key: function(b0, b1) { if (Module.quadrel.sendKey) Module.quadrel.sendKey(b0, b1); },
  web_turn_end: function(turn, hash) {
    if (Module.quadrel.turnEnd) Module.quadrel.turnEnd(turn, UTF8ToString(hash));
  },
  web_game_end: function() { if (Module.quadrel.gameEnd) Module.quadrel.gameEnd(); },
  web_stream_problem: function(text) {
    if (Module.quadrel.streamProblem) Module.quadrel.streamProblem(UTF8ToString(text));
  },
});
