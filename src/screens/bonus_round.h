// The bonus round, and how its players are picked and announced.
#pragma once
#include <cstdint>

void bonus_round();

// The players with the highest score: slot 0 the first of them, slots 1-3
// the others in player order, 255 for an empty slot. Returns their count.
int pick_top_players(uint8_t slots[4]);
// The line that announces the bonus players (at most 79 characters).
void bonus_announcement(const uint8_t slots[4], int count, char line[80]);
