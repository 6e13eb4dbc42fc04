// set_driver: the headless driver playing a set file as the window game
// does (quadrelle FILE.quadrelle): the set read and placed by the desktop's
// own code, then the game on the headless backend: --set FILE names the set
// file; the other arguments are the driver's options. A bad set: its faults on
// standard error and status 2, as the window game gives them.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/game_dirs.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/sdl/set_places.h"

int main(int argc, char **argv) {
    std::string set;
    std::vector<char *> args{argv[0]};
    for (int i = 1; i < argc; i++) {
        if (std::string(argv[i]) == "--set" && i + 1 < argc)
            set = argv[++i];
        else
            args.push_back(argv[i]);
    }
    if (set.empty()) {
        std::fprintf(stderr, "usage: set_driver --set FILE.quadrelle [DRIVER OPTIONS]\n");
        return 2;
    }
    std::string language;
    file_places places = choose_set_file_places(set, &language);
    if (places.data_dirs.empty()) {
        std::fprintf(stderr, "%s\n", places.error.c_str());
        return 2;
    }
    game_dirs_set(places.data_dirs, places.save_dir);
    headless_start(static_cast<int>(args.size()), args.data());
    plat_exit(game_main());
}
