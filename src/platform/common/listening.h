// The listening aids as the backends share them: whether the player asked for
// the listening mode, and the game's handler for the "where are we" and "say
// again" keys, which the backends catch below the game.
#pragma once

void listening_set(bool on);
// The answer clock's second in ms: 1000 (the game's own), 1500, 2000, or 0
// for a clock that never runs down.
void answer_clock_set(int ms);
// "1.5", "2" or "none" (also "1", the game's own) as ms; false for anything
// else.
bool answer_clock_parse(const char *text, int *ms);
// The pace set (the game reads it through the stream tap).
int answer_clock_ms();
// A backend caught one of the keys (LISTEN_WHERE, LISTEN_AGAIN): the game's
// handler runs now, when the mode is on and a handler is set.
void listening_request(int request);
