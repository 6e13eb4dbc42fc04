// quadrelle: the game in a window (see window.cpp), with the command
// line, the places of its files, the remembered window and the screenshot
// key of an installed desktop game.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/dos_keys.h"
#include "platform/common/game_dirs.h"
#include "platform/common/listening.h"
#include "platform/platform.h"
#include "platform/sdl/desktop.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/set_places.h"

#ifndef QUADRELLE_VERSION
// Stands in only when the build has not set the macro itself, so --version can print a line either
// way.
#define QUADRELLE_VERSION "unknown"
#endif

namespace {

// The ranges quoted here are checked separately in parse_command_line (scale, seed, voice rate),
// so a limit has to change in both places.
constexpr const char *HELP = R"(Usage: quadrelle [OPTION]... [FILE.quadrelle]
Quadrelle, the picture-and-trivia board game for one to four players.
A set file (FILE.quadrelle, made with quadrelle-db) is played as --data
plays a folder, with its own set-up and hall of fame.

  --fullscreen   start in full screen
  --window       start in a window
  --scale N      make the window N times 640 x 480 (N from 1 to 16)
  --seed N       replay the game of seed N (0 to 4294967295) instead of
                 a new one drawn from the clock
  --data DIR     play the data files in DIR (a set made with quadrelle-db);
                 its set-up and hall of fame are kept apart (a set file
                 may be given here too)
  --listen       the listening mode: every change on the screen is spoken
                 too, F11 says where we are and Shift+F11 says the last
                 thing again (remembered; --no-listen turns it off)
  --answer-clock PACE  the answer clock's seconds 1.5 or 2 times as long,
                 or none for a clock that never runs down; 1 is the game's
                 own (remembered)
  --voice-rate N the voice's speed in words a minute (80 to 450;
                 remembered; 0 for the voice's own)
  --play FILE    watch a saved game (NAME.qdstream, a game played together
                 and saved in the page, or one recorded by quadrel-headless
                 --record) as it went, sound and voice included
  --help         show this help and exit
  --version      show the version and exit

When the current directory holds the game's data files, the game plays there
and keeps playcfg.dat and hof.dat there, as on DOS. Otherwise it reads the
installed data files and keeps its saves in $XDG_DATA_HOME/quadrelle
(~/.local/share/quadrelle). Full screen and the window's size are remembered
in $XDG_CONFIG_HOME/quadrelle (~/.config/quadrelle); the command line wins.

Keys of the window: Alt+Enter switches full screen; F12 saves a screenshot in
$XDG_PICTURES_DIR (else ~/Pictures); Ctrl+C ends the game.
)";

constexpr const char *LICENCE = R"(Copyright (c) 2026 the Quadrelle developers
Released under the MIT licence: free to use, copy, change and pass on,
with no warranty.
)";

// An empty optional means that the command line did not say, and main then takes the remembered
// setting. A plain false or 0 could not carry that.
struct options {
    std::optional<bool> fullscreen;
    // 0 means not given; the parser refuses 0 as a value, so the two cannot clash.
    int scale = 0;
    std::optional<uint32_t> seed;
    // Points into argv, so nobody frees it. It is null when not given, and again once the path
    // turned out to be a set file.
    const char *data = nullptr;
    std::string set_file;  // a set file (NAME.quadrelle)
    std::optional<bool> listening;
    std::optional<int> answer_clock_ms;
    // 0 is a real choice here, the voice's own speed: --voice-rate 0 must override a remembered
    // 160.
    std::optional<int> voice_rate;
    const char *play = nullptr;  // a saved game stream to watch
};

// Every call comes before main registers save_window_settings with atexit, so a mistyped command
// line leaves the remembered settings alone.
[[noreturn]] void usage_error(const std::string &what) {
    std::fprintf(stderr, "quadrelle: %s; try 'quadrelle --help'\n", what.c_str());
    std::exit(2);
}

// Takes plain decimal digits only, since strtoull alone would also accept leading spaces and a
// sign, and would wrap "-1" to a huge number. Twenty digits are enough for any 64-bit value; a
// longer text is refused even if it is all leading zeros. *out is written only on success.
bool parse_number(const std::string &text, unsigned long long max, unsigned long long *out) {
    if (text.empty() || text.size() > 20) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    // strtoull sets errno on overflow but never clears it. 99999999999999999999 passes the length
    // test and is caught only through ERANGE.
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v > max) return false;
    *out = v;
    return true;
}

// Reads the arguments once from left to right, and a repeated option overrides the earlier one. It
// returns only for a usable combination: errors, --help and --version end the process from inside.
// Conflicts between options are checked after the loop, so their order does not matter.
options parse_command_line(int argc, char **argv) {
    options o;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Anything that is not "--" plus at least one character lands here. "-x" and "--" are then
        // unknown options, while a lone "-" is taken as a file name.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            if (arg.size() > 1 && arg[0] == '-') usage_error("unknown option '" + arg + "'");
            // A set file (NAME.quadrelle), as a file manager gives it.
            struct stat st;
            if (o.set_file.empty() && !arg.empty() && stat(arg.c_str(), &st) == 0) {
                if (S_ISDIR(st.st_mode))
                    usage_error("'" + arg + "' is a folder: play its data files with --data");
                o.set_file = arg;
                continue;
            }
            // The same two conditions as above, so stat has run and failed, and errno tells why.
            if (o.set_file.empty() && !arg.empty())
                usage_error("no set file '" + arg + "' (" + std::strerror(errno) + ")");
            // Left for a second set file or an empty argument.
            usage_error("unexpected argument '" + arg + "'");
        }
        std::string name = arg, value;
        bool has_value = false;
        // Splits at the first '=' only, so --data=a=b gives the value "a=b".
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        auto flag = [&] {
            if (has_value) usage_error("option '" + name + "' takes no value");
        };
        // Takes the next argument whatever it looks like, even one starting with dashes, and moves
        // i past it. Afterwards argv[i] is the argument that holds the value in both spellings,
        // which --play and --data rely on.
        auto needs_value = [&] {
            if (has_value) return;
            if (i + 1 >= argc) usage_error("option '" + name + "' needs a value");
            value = argv[++i];
        };
        if (name == "--help") {
            flag();
            std::fputs(HELP, stdout);
            std::exit(0);
        } else if (name == "--version") {
            flag();
            std::printf("quadrelle %s\n%s", QUADRELLE_VERSION, LICENCE);
            std::exit(0);
        } else if (name == "--fullscreen" || name == "--window") {
            flag();
            o.fullscreen = name == "--fullscreen";
        } else if (name == "--listen" || name == "--no-listen") {
            flag();
            o.listening = name == "--listen";
        } else if (name == "--answer-clock") {
            needs_value();
            int ms = 0;
            if (!answer_clock_parse(value.c_str(), &ms))
                usage_error("bad value '" + value + "' for --answer-clock (1, 1.5, 2 or none)");
            o.answer_clock_ms = ms;
        } else if (name == "--voice-rate") {
            needs_value();
            unsigned long long n;
            // parse_number refuses what is above 450; the gap from 1 to 79 is refused here, and 0
            // passes.
            if (!parse_number(value, 450, &n) || (n != 0 && n < 80))
                usage_error("bad value '" + value +
                            "' for --voice-rate (80 to 450 words a minute, or 0)");
            o.voice_rate = static_cast<int>(n);
        } else if (name == "--scale") {
            needs_value();
            unsigned long long n;
            if (!parse_number(value, 16, &n) || n < 1)
                usage_error("bad value '" + value + "' for --scale (a whole number from 1 to 16)");
            o.scale = static_cast<int>(n);
        } else if (name == "--seed") {
            needs_value();
            unsigned long long n;
            if (!parse_number(value, 0xFFFFFFFFull, &n))
                usage_error("bad value '" + value +
                            "' for --seed (a whole number from 0 to 4294967295)");
            o.seed = static_cast<uint32_t>(n);
        } else if (name == "--play") {
            needs_value();
            if (value.empty()) usage_error("bad value '' for --play (a saved game, NAME.qdstream)");
            // Points into argv because value ends with this pass of the loop. For
            // --play=a.qdstream the pointer skips the seven characters of "--play="; for --play
            // a.qdstream, argv[i] is already the file name.
            o.play = argv[i] + (has_value ? std::strlen("--play=") : 0);
        } else if (name == "--data") {
            needs_value();
            if (value.empty()) usage_error("bad value '' for --data (a directory)");
            o.data = argv[i] + (has_value ? std::strlen("--data=") : 0);
        } else {
            usage_error("unknown option '" + name + "'");
        }
    }
    // --data with a file plays it as a set file.
    struct stat st;
    // With a set file already named, --data stays as it is so that the next check refuses the
    // pair. A path that stat cannot find also stays, as a directory.
    if (o.data && stat(o.data, &st) == 0 && S_ISREG(st.st_mode) && o.set_file.empty()) {
        o.set_file = o.data;
        o.data = nullptr;
    }
    if (o.data && !o.set_file.empty()) usage_error("give either --data DIR or a set file");
    if (o.play && o.seed) usage_error("a saved game has its own seed: no --seed with --play");
    return o;
}

// A bad set file: every fault on standard error, and in a message box when
// no terminal shows it (the file was opened from a file manager).
[[noreturn]] void bad_set(const std::string &faults) {
    std::string text;
    size_t start = 0;
    // Faults are separated by newlines and the last one has none: for "a\nb" the second search
    // finds nothing, nl becomes 3, and start becomes 4, which ends the loop.
    while (start < faults.size()) {
        size_t nl = faults.find('\n', start);
        if (nl == std::string::npos) nl = faults.size();
        std::string line = faults.substr(start, nl - start);
        std::fprintf(stderr, "quadrelle: %s\n", line.c_str());
        text += line + "\n";
        start = nl + 1;
    }
    // SDL allows this box before SDL_Init and without a parent window.
    if (!isatty(STDERR_FILENO))
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Quadrelle: this set cannot be played",
                                 text.c_str(), nullptr);
    std::exit(2);
}

// ---- screenshots ----

std::string screenshot_fallback_dir;  // the save directory, or "."
// Outlives save_screenshot, which returns a pointer into it; the text holds until the next
// screenshot replaces it.
std::string screenshot_said;

// Called by the backend for F12. Success and failure both give a non-empty text, so the window's
// title reports either one.
const char *save_screenshot(const uint8_t *frame, const uint8_t palette[16]) {
    std::string dir = pictures_dir(screenshot_fallback_dir);
    std::string path = screenshot_path(dir, std::time(nullptr));
    if (write_screenshot(path, frame, palette)) {
        screenshot_said = "screenshot saved to " + path;
    } else {
        screenshot_said = "cannot save a screenshot in " + dir + ": " + std::strerror(errno);
    }
    std::fprintf(stderr, "quadrelle: %s\n", screenshot_said.c_str());
    return screenshot_said.c_str();
}

// ---- the remembered window ----
int chosen_voice_rate = 0;

// Run by atexit. Without an opened window it writes nothing, so a start that failed keeps the old
// settings. The voice rate stored is the one main chose, which is how --voice-rate comes to be
// remembered.
void save_window_settings() {
    sdl_window_setup left;
    if (!sdl_backend_left_window(&left)) return;
    window_settings s;
    s.fullscreen = left.fullscreen;
    s.width = left.width;
    s.height = left.height;
    s.listening = plat_listening();
    s.answer_clock_ms = answer_clock_ms();
    s.voice_rate = chosen_voice_rate;
    write_settings(settings_path(), s);
}

// ---- scripted keys, for the tests of the installed game only ----
// QUADRELLE_TEST_KEYS="MS:KEY MS:KEY ..." posts each key to the window's
// event queue MS milliseconds after the start, as if typed: a single
// character, a key named as in the headless driver's key scripts (Enter,
// Esc, F1 to F10, Left, PgDn, ...; see pc_key_named), Ctrl-C or Ctrl-Break,
// or one of the window's own keys, F11 and F12.

struct scripted_key {
    // Compared with SDL_GetTicks, so it is counted from SDL's start and not from the key before.
    Uint32 at_ms;
    std::string key;
};
std::vector<scripted_key> script;
// The script is complete before the timer is added, and from then on only the timer's callback
// moves this index, so it needs no lock.
size_t script_next = 0;

void post_key(const std::string &key) {
    SDL_Event e{};
    pc_key named = pc_key_named(key);
    // Single characters go in as typed text, not as key presses. A space has to be written by its
    // name, because start_script ends a key at the first blank.
    if (key.size() == 1 || named == pc_key::space) {
        e.type = SDL_TEXTINPUT;
        e.text.text[0] = key.size() == 1 ? key[0] : ' ';
        SDL_PushEvent(&e);
        return;
    }
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    // Ctrl-C and Ctrl-Break both arrive as left Ctrl with C.
    if (pc_break_named(key)) {
        e.key.keysym.sym = SDLK_c;
        e.key.keysym.mod = KMOD_LCTRL;
    } else if (key == "F11" || key == "F12") {
        e.key.keysym.sym = key == "F11" ? SDLK_F11 : SDLK_F12;
    } else {
        e.key.keysym.sym = sdl_keycode_of(named);
    }
    e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
    SDL_PushEvent(&e);
}

// SDL calls this on its timer thread and takes the result as the delay until the next call, 0
// ending the timer. With keys at 500 and 1200, a call at 503 posts the first and returns 697.
Uint32 script_timer(Uint32, void *) {
    // The timer is started before the game opens its window, so the event queue may not exist yet.
    // Keys that fall due meanwhile are posted together at the first call that finds it.
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return 20;
    Uint32 now = SDL_GetTicks();
    // Keys go out in the order written: an entry with an earlier time than the one before it still
    // waits for that one.
    while (script_next < script.size() && script[script_next].at_ms <= now)
        post_key(script[script_next++].key);
    if (script_next >= script.size()) return 0;
    // The loop stopped at a key later than now, so the subtraction cannot wrap.
    return std::max<Uint32>(1, script[script_next].at_ms - now);
}

// Reads entries such as "500:a 900:Enter". The first one without a number and a colon ends the
// reading, and the entries before it are kept.
void start_script(const char *text) {
    const char *p = text;
    while (*p) {
        char *end = nullptr;
        unsigned long ms = std::strtoul(p, &end, 10);
        if (end == p || *end != ':') break;
        p = end + 1;
        std::string key;
        while (*p && *p != ' ') key += *p++;
        while (*p == ' ') p++;
        script.push_back({static_cast<Uint32>(ms), key});
    }
    if (script.empty() || SDL_InitSubSystem(SDL_INIT_TIMER) != 0) return;
    // A first key at 0 ms is asked for after 1 ms instead.
    SDL_AddTimer(script.front().at_ms > 0 ? script.front().at_ms : 1, script_timer, nullptr);
}

}  // namespace

// Settles everything the backend must know before game_main starts: files, then settings, then the
// seed or saved game. plat_exit ends the process, so nothing after it runs.
int main(int argc, char **argv) {
    options o = parse_command_line(argc, argv);
    offer_compose_cache();

    file_places places;
    if (!o.set_file.empty()) {
        std::string language;
        places = choose_set_file_places(o.set_file, &language);
        // An empty list of data folders marks a set that cannot be played. An error that comes
        // with folders is only a warning, printed further down, and the game goes on.
        if (places.data_dirs.empty()) bad_set(places.error);
        sdl_backend_set_voice_language(language);
    } else {
        places = choose_file_places(o.data);
    }
    if (!places.error.empty()) {
        if (o.data && places.data_dirs.empty()) usage_error(places.error);
        std::fprintf(stderr, "quadrelle: %s\n", places.error.c_str());
    }
    if (!places.dos_way) game_dirs_set(places.data_dirs, places.save_dir);
    screenshot_fallback_dir = places.dos_way ? "." : places.save_dir;
    sdl_backend_set_screenshot(save_screenshot);

    window_settings remembered = read_settings(settings_path());
    sdl_window_setup setup;
    setup.fullscreen = o.fullscreen.value_or(remembered.fullscreen);
    // --scale 2 gives 1280 x 960 and replaces both remembered sizes.
    if (o.scale > 0) {
        setup.width = 640 * o.scale;
        setup.height = 480 * o.scale;
    } else {
        setup.width = remembered.width;
        setup.height = remembered.height;
    }
    sdl_backend_set_window_setup(setup);
    listening_set(o.listening.value_or(remembered.listening));
    answer_clock_set(o.answer_clock_ms.value_or(remembered.answer_clock_ms));
    chosen_voice_rate = o.voice_rate.value_or(remembered.voice_rate);
    if (chosen_voice_rate != 0) sdl_backend_set_voice_rate(chosen_voice_rate);
    // Registered only once chosen_voice_rate is final, since that value is written at exit.
    std::atexit(save_window_settings);

    if (o.seed) sdl_backend_set_seed(*o.seed);
    if (o.play) {
        std::string error;
        if (!sdl_backend_play(o.play, &error)) {
            std::fprintf(stderr, "quadrelle: %s\n", error.c_str());
            // The exit handler runs here too, but finds no opened window and writes nothing.
            std::exit(2);
        }
    }
    if (const char *keys = std::getenv("QUADRELLE_TEST_KEYS")) start_script(keys);
    plat_exit(game_main());
}
