// The game's own random generator: 0..32767, the same sequence for the same
// seed on every machine.
#pragma once
#include <cstdint>

void seed_random(uint32_t seed);
int next_random();
