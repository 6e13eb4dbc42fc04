// The listening aids as the backends share them: whether the player asked for
// the listening mode, and the game's handler for the "where are we" and "say
// again" keys, which the backends catch below the game.
#pragma once

void listening_set(bool on);
// A backend caught one of the keys (LISTEN_WHERE, LISTEN_AGAIN): the game's
// handler runs now, when the mode is on and a handler is set.
void listening_request(int request);
