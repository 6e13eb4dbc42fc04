// The window game as an installed desktop program: where its files live, the
// window settings it remembers and where screenshots go. Plain POSIX, apart
// from SDL, so tests can use it directly.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "game_data_files.h"

// The files the game reads: the five data files and the font file (the
// build's list, data/game_files.txt).
extern const char *const GAME_DATA_FILES[GAME_DATA_FILE_COUNT];

// True when dir holds at least one of the game's data files (names matched
// without regard to case). The current directory holding them means the DOS
// way: every file, saves included, stays there.
bool dir_holds_game_data(const std::string &dir);

// An XDG base directory: $var when it is an absolute path, else
// $HOME/fallback (fallback such as ".local/share").
std::string xdg_dir(const char *var, const char *fallback);

// The installed data directory, found relative to the running program
// (<games>/../share/games/quadrelle), or "" when there is none.
std::string installed_data_dir();

// Makes dir and any missing parents, each new one with the given mode.
// False with errno set when dir cannot be made or is not a directory.
bool make_dirs(const std::string &dir, unsigned mode);

// Xlib compiles the keyboard's compose table (thousands of lines) whenever a
// window program starts, which is most of the time before the first frame,
// unless it may keep the compiled table in a cache directory
// (XCOMPOSECACHE, else ~/.compose-cache when that exists). When the player
// has none, this offers $XDG_CACHE_HOME/quadrelle/compose (made with mode
// 0700) through XCOMPOSECACHE. The table is the same either way. Returns the
// directory offered, or "".
std::string offer_compose_cache();

// Where the game reads and writes its files.
struct file_places {
    bool dos_way = true;                 // everything in the current directory
    std::vector<std::string> data_dirs;  // otherwise: the data files (read only)
    std::string save_dir;                // and playcfg.dat, hof.dat
    std::string error;                   // a message when the places cannot be used
};

// custom_data: the --data directory, or nullptr. A custom set keeps its
// saves apart, in <data home>/quadrelle/sets/<name>-<hash of its path>, and
// takes the files it lacks (the font file) from the installed data.
file_places choose_file_places(const char *custom_data);

// The remembered window: full screen or not, and the window's size.
struct window_settings {
    bool fullscreen = false;
    int width = 0;  // 0: not known
    int height = 0;
    bool listening = false;      // the listening mode
    int answer_clock_ms = 1000;  // the answer clock's second (0: it never runs down)
    int voice_rate = 0;          // the voice's words a minute (0: espeak-ng's own)
};

// $XDG_CONFIG_HOME/quadrelle/window.conf.
std::string settings_path();
// Reads the settings; unknown or damaged lines are ignored.
window_settings read_settings(const std::string &path);
// The settings in the text of a window.conf, and the text for the settings.
window_settings parse_settings(const std::string &text);
std::string settings_text(const window_settings &s);
// Writes the settings atomically (temporary file, renamed over the old one).
bool write_settings(const std::string &path, const window_settings &s);

// Screenshots: $XDG_PICTURES_DIR (the environment, then user-dirs.dirs), else
// ~/Pictures, else fallback; only existing directories count.
std::string pictures_dir(const std::string &fallback);
// quadrelle-YYYYMMDD-HHMMSS.png in local time, with -2, -3, ... added when a
// file of that name exists in dir. The full path.
std::string screenshot_path(const std::string &dir, std::time_t when);
// The 640 x 350 frame as a 1280 x 960 PNG (4:3): each pixel two wide, each
// line repeated two or three times (nearest neighbour), coloured through the
// palette registers.
bool write_screenshot(const std::string &path, const uint8_t *frame, const uint8_t palette[16]);
