// The page's side of the listening aids: the listening mode and the answer
// clock as the page's settings ask, F11 and Shift+F11 (and the page's
// buttons for them), and everything the game shows as text or speaks, told
// to the page as plain text a screen at a time for its live region.
#pragma once

// Before the game starts: the page's settings, and the game's texts watched.
void web_listening_start();
// A keydown the page passed on: true when it is one of the listening mode's
// keys (F11, Shift+F11 while the mode is on), taken for it.
bool web_listening_key(const char *key, int mods);
// Inside every wait of the game: a "where are we" or "say again" the player
// asked for is answered now, in the game's own time.
void web_listening_service();
// The game spoke a text (whether or not the page's voice says it).
void web_listening_spoken(const char *text);
// The game waits: for a key (a key read that found none), or only polls
// (a key test that found none), or pauses a while.
enum class web_wait_kind { key_read, poll, pause };
void web_listening_waits(web_wait_kind kind);
