// The game's random numbers: a linear congruential generator of our own, so a
// seed gives the same sequence on every machine and every library.
#include "state/random.h"

#include "state/game_state.h"

void seed_random(uint32_t seed) { random_state = seed; }

// 0 to 32767: bits 16-30 of the next state.
int next_random() {
    random_state = random_state * 1103515245u + 12345u;
    return int((random_state >> 16) & 0x7FFF);
}
