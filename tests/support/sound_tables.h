// The game's sound effects written out, for the tests to hold the speaker's
// tones to.
#pragma once

// The board's sweep: the divisors of one cycle, which repeats over the 100
// squares, one a square.
constexpr int BOARD_SWEEP_CYCLE[11] = {1900, 1800, 1700, 1600, 1500, 1400,
                                       1300, 1200, 1100, 1000, 2000};

// LOSE A TURN: the falling glide, one divisor every 22 ms.
constexpr int LOSE_TURN_GLIDE_MS = 22;
constexpr int LOSE_TURN_GLIDE[71] = {
    1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100, 2200, 2300, 2400,
    2500, 2600, 2700, 2800, 2900, 3000, 3100, 3200, 3300, 3400, 3500, 3600, 3700, 3800, 3900,
    4000, 4100, 4200, 4300, 4400, 4500, 4600, 4700, 4800, 4900, 5000, 5100, 5200, 5300, 5400,
    5500, 5600, 5700, 5800, 5900, 6000, 6100, 6200, 6300, 6400, 6500, 6600, 6700, 6800, 6900,
    7000, 7100, 7200, 7300, 7400, 7500, 7600, 7700, 7800, 7900, 8000,
};
