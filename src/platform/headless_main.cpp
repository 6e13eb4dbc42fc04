/*
 * Hands the command line to headless_start before game_main, whose result becomes the exit status.
 */
#include "platform/headless.h"
#include "platform/platform.h"
int main(int argc, char **argv) {
    headless_start(argc, argv);
    return game_main();
}
