// The listening mode's switch and the handler of its keys, built into each
// backend (the game calls them, and so does the backend).
#include "platform/common/listening.h"

#include <cstring>

#include "platform/platform.h"

namespace {

bool listening_on = false;
void (*listen_handler)(int) = nullptr;
int clock_ms = 1000;

}  // namespace

void listening_set(bool on) { listening_on = on; }

void answer_clock_set(int ms) { clock_ms = ms; }

bool answer_clock_parse(const char *text, int *ms) {
    static const struct {
        const char *name;
        int ms;
    } paces[] = {{"1", 1000}, {"1.5", 1500}, {"2", 2000}, {"none", 0}};
    for (const auto &p : paces)
        if (std::strcmp(text, p.name) == 0) {
            *ms = p.ms;
            return true;
        }
    return false;
}

int answer_clock_ms() { return clock_ms; }

void listening_request(int request) {
    if (listening_on && listen_handler) listen_handler(request);
}

bool plat_listening() { return listening_on; }

void plat_set_listen_handler(void (*handler)(int request)) { listen_handler = handler; }
