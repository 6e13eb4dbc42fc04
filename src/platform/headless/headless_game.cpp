// Running the game in-process on the headless backend (tests).
#include "platform/headless/headless.h"
#include "platform/platform.h"

int headless_run_game() {
    headless_set_in_process(true);
    try {
        int code = game_main();
        plat_exit(code);
    } catch (const headless_exit &e) {
        return e.code;
    }
}
