// The desktop program's files, remembered window settings and screenshots.
#include "platform/sdl/desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/common/backend.h"
#include "platform/common/png_out.h"
#include "platform/platform.h"

// The list has to fill the array exactly: a name too many does not compile, and one too few leaves
// a null entry that same_name_ascii would read through.
const char *const GAME_DATA_FILES[GAME_DATA_FILE_COUNT] = {GAME_DATA_FILE_NAMES};

// Where the install rules put the data files, from the program's directory
// (Debian's games layout: games/quadrelle and share/games/quadrelle).
#ifndef QUADRELLE_DATA_FROM_PROGRAM
#define QUADRELLE_DATA_FROM_PROGRAM "../share/games/quadrelle"
#endif

namespace {

// Folds only a-z by subtracting 32, so the result does not depend on the locale and other bytes
// must match exactly. The difference is tested before the end, so a name that is a mere prefix of
// the other fails at its terminating 0.
bool same_name_ascii(const char *a, const char *b) {
    for (;; a++, b++) {
        int ca = *a >= 'a' && *a <= 'z' ? *a - 32 : *a;
        int cb = *b >= 'a' && *b <= 'z' ? *b - 32 : *b;
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// stat follows symbolic links, so a link to a directory counts as one.
bool is_dir(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a dangling link still counts as taken and screenshot_path steps
// past its name.
bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string home_dir() {
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (passwd *pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// Works on the text alone: "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
std::string parent_of(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string real_path(const std::string &path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// A short fixed name for a directory's path (FNV-1a, 32 bits).
std::string path_hash(const std::string &path) {
    uint32_t h = 2166136261u;
    for (unsigned char c : path) h = (h ^ c) * 16777619u;
    // Eight digits and the terminating 0; the padding in %08x keeps the length fixed even when the
    // hash starts with zeros.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", h);
    return hex;
}

// The save folder of a custom set: its own name, cut (at a whole UTF-8
// character) so that with the hash it stays within the 255 bytes a file
// name may have, then the hash of its path, which keeps sets apart.
std::string set_folder_name(const std::string &real) {
    // For "/" nothing follows the slash, hence the "root" below. Without any slash npos + 1 wraps
    // to 0 and the whole string is the name.
    std::string name = real.substr(real.find_last_of('/') + 1);
    if (name.empty()) name = "root";
    std::string hash = path_hash(real);
    // 255 less the dash and the 8 hash digits leaves 246 bytes for the name.
    size_t room = 255 - 1 - hash.size();
    if (name.size() > room) {
        // name[cut] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves
        // back, so a two-byte character at 245 and 246 is dropped whole, with cut ending at 245.
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) cut--;
        name.resize(cut);
    }
    return name + "-" + hash;
}

// A small text file of the player's: only a regular file is read, opened
// without waiting (a FIFO there would hold the start for ever), and no more
// than limit bytes of it; a line cut by the limit is left out. "" when there
// is nothing to read.
std::string read_small_file(const std::string &path, size_t limit) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat st;
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // One byte more than the limit, so that a file longer than the limit can be told from one
        // that just fits.
        text.resize(limit + 1);
        size_t got = 0;
        // read may deliver less than asked, so it is repeated until the buffer is full or the file
        // ends. An interrupted call is retried; another error keeps what has come so far.
        while (got < text.size()) {
            ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);
        // With a limit of 4096, reading 4097 bytes means the file goes on, and the text is kept up
        // to the last newline at index 4095 or before.
        if (got > limit) text.resize(text.rfind('\n', limit - 1) + 1);  // npos + 1 is 0
    }
    close(fd);
    return text;
}

// The save directory's own trouble is not fatal: the game plays on and
// cannot keep its set-up and hall of fame.
std::string prepare_save_dir(const std::string &dir) {
    if (make_dirs(dir, 0700)) return "";
    return "cannot make " + dir + ": " + std::strerror(errno) +
           "; the set-up and the hall of fame are not kept";
}

}  // namespace

// Compares directory entries instead of opening the names, since the file system may tell case
// apart. Only names are looked at, and a directory that cannot be opened counts as holding
// nothing.
bool dir_holds_game_data(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent *e = readdir(d)) {
        for (const char *name : GAME_DATA_FILES) found = found || same_name_ascii(e->d_name, name);
    }
    closedir(d);
    return found;
}

std::string xdg_dir(const char *var, const char *fallback) {
    const char *value = std::getenv(var);
    if (value && value[0] == '/') return value;
    return home_dir() + "/" + fallback;
}

std::string installed_data_dir() {
    char exe[PATH_MAX];
    // readlink writes no terminating 0, so one byte is kept free for the one added below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    exe[n] = 0;
    // A program at /usr/games/quadrelle gives /usr/games/../share/games/quadrelle with the default
    // path. real_path then removes the "..", which lets choose_file_places compare the result with
    // a custom directory.
    std::string dir = parent_of(exe) + "/" + QUADRELLE_DATA_FROM_PROGRAM;
    return dir_holds_game_data(dir) ? real_path(dir) : "";
}

bool make_dirs(const std::string &dir, unsigned mode) {
    if (dir.empty()) {
        errno = ENOENT;
        return false;
    }
    // Makes each prefix in turn: "/a/b/c" makes /a, /a/b and /a/b/c. The search starts at 1 so
    // that a leading slash does not yield an empty first part.
    for (size_t pos = 1;; pos++) {
        pos = dir.find('/', pos);
        std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) break;
    }
    // mkdir also reports EEXIST for a plain file, so the loop can end well without a directory at
    // dir.
    if (!is_dir(dir)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// Tries the custom directory, then the current one, then the installed one. An error with
// data_dirs empty means no data was found; an error beside filled data_dirs comes from
// prepare_save_dir and concerns the saves only.
file_places choose_file_places(const char *custom_data) {
    file_places p;
    std::string data_home = xdg_dir("XDG_DATA_HOME", ".local/share") + "/quadrelle";
    if (custom_data) {
        std::string dir = custom_data;
        if (!is_dir(dir)) {
            p.error =
                "--data: " + dir + ": " + (exists(dir) ? "not a directory" : std::strerror(ENOENT));
            return p;
        }
        if (!dir_holds_game_data(dir)) {
            p.error = "--data: " + dir + " holds none of the game's data files";
            return p;
        }
        // The resolved path feeds the hash, so one set reached by a relative path or through a
        // link keeps the same save folder.
        std::string real = real_path(dir);
        p.dos_way = false;
        p.data_dirs = {real};
        // The custom directory stays first in the list, and the installed one is left out when it
        // is the same directory.
        if (std::string installed = installed_data_dir(); !installed.empty() && installed != real)
            p.data_dirs.push_back(installed);
        p.save_dir = data_home + "/sets/" + set_folder_name(real);
        p.error = prepare_save_dir(p.save_dir);
        return p;
    }
    // The defaults of file_places already describe this case: dos_way is true and the other
    // members are empty.
    if (dir_holds_game_data(".")) return p;
    std::string installed = installed_data_dir();
    if (installed.empty()) {
        p.error = "no game data in the current directory and no installed data directory";
        return p;
    }
    p.dos_way = false;
    p.data_dirs = {installed};
    p.save_dir = data_home;
    p.error = prepare_save_dir(p.save_dir);
    return p;
}

// Has to run before Xlib loads the compose table, because it works only through the environment.
// When the directory cannot be made, the environment stays as it was.
std::string offer_compose_cache() {
    const char *set = std::getenv("XCOMPOSECACHE");
    if (set && set[0]) return "";
    std::string home = home_dir();
    if (!home.empty() && is_dir(home + "/.compose-cache")) return "";
    std::string dir = xdg_dir("XDG_CACHE_HOME", ".cache") + "/quadrelle/compose";
    if (!make_dirs(dir, 0700)) return "";
    // The 1 overwrites a variable that is set but empty, which the first test lets through.
    setenv("XCOMPOSECACHE", dir.c_str(), 1);
    return dir;
}

std::string settings_path() {
    return xdg_dir("XDG_CONFIG_HOME", ".config") + "/quadrelle/window.conf";
}

window_settings read_settings(const std::string &path) {
    return parse_settings(read_small_file(path, 4096));
}

// A value out of range leaves the field as it was, and of several valid lines for one key the last
// wins.
window_settings parse_settings(const std::string &text) {
    window_settings s;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos || line[0] == '#') continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        char *end = nullptr;
        errno = 0;
        long v = std::strtol(value.c_str(), &end, 10);
        // strtol accepts an empty string as 0 with *end at the terminator, so "width=" needs its
        // own test. "800px" fails on *end, and a number too large for long on errno.
        if (value.empty() || *end != 0 || errno != 0) continue;
        if (key == "fullscreen" && (v == 0 || v == 1)) s.fullscreen = v == 1;
        if (key == "width" && v >= 320 && v <= 16384) s.width = static_cast<int>(v);
        if (key == "height" && v >= 240 && v <= 16384) s.height = static_cast<int>(v);
        if (key == "listening" && (v == 0 || v == 1)) s.listening = v == 1;
        if (key == "answer_clock" && (v == 0 || v == 1000 || v == 1500 || v == 2000))
            s.answer_clock_ms = static_cast<int>(v);
        if (key == "voice_rate" && v >= 80 && v <= 450) s.voice_rate = static_cast<int>(v);
    }
    // The size counts only as a pair: a file with width=800 and no valid height gives 0 and 0, not
    // known.
    if (s.width == 0 || s.height == 0) s.width = s.height = 0;
    return s;
}

// What is written here must pass the ranges in parse_settings, or it is lost at the next start: a
// width of 300 would be ignored there and take the height with it.
std::string settings_text(const window_settings &s) {
    std::string text =
        "# Quadrelle's window as it was left: full screen (1) or not, and its size.\n";
    text += "fullscreen=" + std::to_string(s.fullscreen ? 1 : 0) + "\n";
    if (s.width > 0 && s.height > 0) {
        text += "width=" + std::to_string(s.width) + "\nheight=" + std::to_string(s.height) + "\n";
    }
    // The listening aids, written only once the player has asked for them.
    if (s.listening) text += "listening=1\n";
    if (s.answer_clock_ms != 1000)
        text += "answer_clock=" + std::to_string(s.answer_clock_ms) + "\n";
    if (s.voice_rate != 0) text += "voice_rate=" + std::to_string(s.voice_rate) + "\n";
    return text;
}

// The whole file is written anew from s, so comments and unknown keys in the old one do not
// survive, and s must carry the listening settings as well as the window's.
bool write_settings(const std::string &path, const window_settings &s) {
    std::string dir = parent_of(path);
    if (!make_dirs(dir, 0700)) return false;
    std::string text = settings_text(s);
    return replace_file(path, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

std::string pictures_dir(const std::string &fallback) {
    const char *env = std::getenv("XDG_PICTURES_DIR");
    if (env && env[0] == '/' && is_dir(env)) return env;
    // user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Pictures" or an absolute path.
    std::istringstream in(
        read_small_file(xdg_dir("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs", 64 * 1024));
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::getline(in, line)) {
        // The prefix is compared first, so back() is not reached on an empty line.
        if (line.compare(0, key.size(), key) != 0 || line.back() != '"') continue;
        // When the line is the key alone, its last quote is the opening one; the length wraps to
        // npos and substr gives "", which fails the '/' test below.
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0) value = home_dir() + value.substr(5);
        if (value[0] == '/' && is_dir(value)) return value;
    }
    std::string pictures = home_dir() + "/Pictures";
    if (is_dir(pictures)) return pictures;
    return fallback;
}

// Only chooses a name and creates nothing. A second picture within the same second gets -2, since
// the stamp goes no finer.
std::string screenshot_path(const std::string &dir, std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = (dir.empty() ? std::string(".") : dir) + "/quadrelle-" + stamp;
    std::string path = base + ".png";
    for (int n = 2; exists(path); n++) path = base + "-" + std::to_string(n) + ".png";
    return path;
}

bool write_screenshot(const std::string &path, const uint8_t *frame, const uint8_t palette[16]) {
    constexpr int W = SCREEN_W * 2, H = 960;
    std::vector<uint8_t> pixels(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; y++) {
        const uint8_t *src = frame + (2 * y + 1) * SCREEN_H / (2 * H) * SCREEN_W;
        uint8_t *out = pixels.data() + static_cast<size_t>(y) * W;
        // The mask keeps each index within the 16 palette entries.
        for (int x = 0; x < SCREEN_W; x++) out[2 * x] = out[2 * x + 1] = src[x] & 15;
    }
    // The temporary file lies in the target's directory because rename cannot cross file systems;
    // the process number keeps two running games apart.
    std::string temp = parent_of(path) + "/.quadrelle-screenshot-" + std::to_string(getpid());
    if (!png_write_indexed(temp.c_str(), pixels.data(), W, H, palette)) {
        unlink(temp.c_str());
        return false;
    }
    // The picture appears under its final name only once it is completely written; on failure the
    // temporary file is removed.
    if (rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}
