// Playing one game together in the page: the web backend's side of it
// (web_together.cpp). The page says before main whether this device plays
// alone, hosts (records the stream) or is a guest (plays the stream); the
// backend's own file calls these few hooks.
#pragma once
#include <cstddef>
#include <cstdint>

// Reads the page's choice and starts recording or playing (before the game).
void together_start();
// Inside the host's waits: the stream's bytes go to the page now and then.
void together_service();
// A guest: the key goes to the host through the page, not into the game's
// buffer (true: sent).
bool together_send_key(const uint8_t *bytes, size_t n);
// A guest running fast-forward or catching up: no sound and no voice.
bool together_quiet();
void together_turn_end(uint32_t turn, uint32_t hash);
void together_game_end();

// The backend's side, for the guest's pacing (web_backend.cpp).
void web_show_frame(bool now);
