// The timer tick (about 18.2 Hz, 1193182 / 65536 per second) on a real
// clock, as the window and the web page run it: the handler runs on the
// game's thread, inside its waits and key tests, for each tick that is due.
#pragma once
#include "platform/platform.h"

constexpr double TICK_S = 65536.0 / 1193182.0;

struct tick_pacer {
    double next_tick = 0;

    // The first tick comes one period after a handler is put in place.
    void start(double now) { next_tick = now + TICK_S; }

    // Runs the handler for the ticks due by now. A game busy for long (or a
    // page in the background) gets a few ticks late, not a burst of them.
    void run(tick_handler_t tick, double now) {
        if (!tick) return;
        for (int n = 0; now >= next_tick && n < 4; n++) {
            next_tick += TICK_S;
            tick();
        }
        if (now >= next_tick) next_tick = now + TICK_S;
    }
};
