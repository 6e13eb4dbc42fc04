// quadrel: the game in a window (see sdl_backend.cpp).
#include "platform/platform.h"

int main() { plat_exit(game_main()); }
