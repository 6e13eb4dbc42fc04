// The listening mode's switch and the handler of its keys, built into each
// backend (the game calls them, and so does the backend).
#include "platform/common/listening.h"

#include "platform/platform.h"

namespace {

bool listening_on = false;
void (*listen_handler)(int) = nullptr;

}  // namespace

void listening_set(bool on) { listening_on = on; }

void listening_request(int request) {
    if (listening_on && listen_handler) listen_handler(request);
}

bool plat_listening() { return listening_on; }

void plat_set_listen_handler(void (*handler)(int request)) { listen_handler = handler; }
