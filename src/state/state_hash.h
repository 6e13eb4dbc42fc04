// A short hash of the game's state, equal on every machine that plays the
// same game: devices that play one game together compare it after each turn.
#pragma once
#include <cstdint>

// FNV-1a (32 bits) over the set-up, the players, the progress, the board,
// the puzzles' answers, the switches and the random generator.
uint32_t game_state_hash();

// Tells the machine a turn ended: its number in the run and the hash.
void turn_ended();
