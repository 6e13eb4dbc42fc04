// The timer tick: the timer's 1193182 Hz divided by the BIOS's 65536, about
// 18.2 Hz. On a real clock (the window, the web page) tick_pacer runs the
// handler on the game's thread, inside its waits and key tests, for each
// tick that is due; on a virtual millisecond clock (the headless driver)
// tick k falls at tick_ms(k).
#pragma once
#include <cstdint>

#include "platform/platform.h"

constexpr uint64_t TIMER_HZ = 1193182;
constexpr uint64_t TICK_DIVISOR = 65536;
constexpr double TICK_S = double(TICK_DIVISOR) / double(TIMER_HZ);

// The first whole millisecond at or after tick k.
constexpr uint64_t tick_ms(uint64_t k) {
    return (k * TICK_DIVISOR * 1000 + TIMER_HZ - 1) / TIMER_HZ;
}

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
