/*
 * Hands control straight to game_main and returns its result as the exit status.
 */
#include "platform/platform.h"
int main() { return game_main(); }
