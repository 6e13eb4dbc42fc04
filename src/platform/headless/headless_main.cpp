// quadrel-headless: the game on the headless backend (options in headless.h).
#include "platform/headless/headless.h"
#include "platform/platform.h"

int main(int argc, char **argv) {
    headless_start(argc, argv);
    plat_exit(game_main());
}
