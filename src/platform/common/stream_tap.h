// The one tap on the seam's inputs (seam_inputs.h): alone, every input comes
// from the backend's devices; recording, each is also written into the game
// stream; playing, each comes from the stream instead, and the devices only
// show, sound and pace what it says. A backend starts a recording or a
// playing before the game starts; game code never includes this header.
// The tap calls the backend's devices (the dev_ calls of backend.h), so it is
// built into each backend's library (stream_tap.cpp is in its sources); the
// machine (pc.cpp) hears of it through pc()'s stream hooks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// This build's id, as a stream's header carries it.
const char *quadrel_build_id();

// ---- recording ---------------------------------------------------------------
using stream_sink = void (*)(const uint8_t *data, size_t size);
// From now on every input is written; the bytes go to sink (the header first)
// at each stream_flush, at a turn's end and at the end.
void stream_record_to(const std::string &build, const std::string &set, stream_sink sink);
// Hands the bytes written so far to the sink; with due_only, only when the
// last hand-over is at least 50 ms of the clock ago.
void stream_flush(bool due_only = false);
// The run ends otherwise than by the game's exit (a driver's script used up):
// the end record with why, and the last bytes. Nothing once the end is
// written.
void stream_stop(int code, const char *why);

// ---- playing -------------------------------------------------------------------
// From now on every input is read from the bytes fed in. build: the build id
// the header must carry (empty: any).
void stream_play(const std::string &build);
void stream_feed(const uint8_t *data, size_t size);

// Back to alone: neither recording nor playing (a run's reset).
void stream_alone();

bool stream_recording();
bool stream_playing();
// The turn the game last ended (0 before the first).
uint32_t stream_turns();
