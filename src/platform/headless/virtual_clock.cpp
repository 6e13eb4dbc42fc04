// The headless driver's virtual clock: delays take no real time, the timer
// tick runs at every tick boundary the clock passes, and the calendar follows
// the clock from a fixed start.
#include <cstdint>

#include "platform/common/backend.h"
#include "platform/common/pc.h"
#include "platform/headless/headless.h"
#include "platform/headless/machine.h"
#include "platform/platform.h"

namespace headless_driver {

// Runs the clock on to target: the tick handler at every tick boundary, a
// typed-ahead key when its wait is over, the end of the run at --max-ms.
void advance_to(uint64_t target) {
    while (M.now < target) {
        uint64_t next = target;
        uint64_t tick_at = tick_ms(M.ticks_passed + 1);
        if (tick_at < next) next = tick_at;
        if (M.ahead_scheduled && key_due() < next) next = key_due();
        if (next >= M.max_ms) {
            M.now = M.max_ms;
            end_run("max-ms");
        }
        M.now = next;
        if (M.now == tick_at) {
            M.ticks_passed++;
            pc().tick();
        }
        if (M.ahead_scheduled && M.now >= key_due()) {
            type_head();
            check_break();
        }
    }
}

void check_break() { pc().check_break(); }

}  // namespace headless_driver

using namespace headless_driver;

// ---- time ------------------------------------------------------------------------

void dev_delay(unsigned ms) {
    check_break();
    advance_to(M.now + ms);
    check_break();
}

int32_t dev_time() { return HEADLESS_EPOCH + static_cast<int32_t>(M.now / 1000); }
uint64_t dev_millis() { return M.now; }

bool dev_seed_override(uint32_t *seed) {
    if (M.have_seed) *seed = M.seed;
    return M.have_seed;
}
