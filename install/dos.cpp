// The installer's stand-in for the PC: the terminal as the text screen and
// keyboard, directories as drives.
#include "dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---------------------------------------------------------------- terminal

namespace {

void (*break_handler)() = nullptr;
termios saved_termios, raw_termios;
bool raw_wanted = false;  // standard input is a terminal, taken raw
volatile sig_atomic_t terminal_raw = 0;
volatile sig_atomic_t in_signal = 0;
volatile sig_atomic_t continues = 0;

void write_all(const char *text, size_t n) {
    while (n > 0) {
        ssize_t r = write(STDOUT_FILENO, text, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;  // the terminal is gone: nothing more can be shown
        text += r;
        n -= static_cast<size_t>(r);
    }
}

// What the 80 x 25 screen shows, kept so that it can be drawn again when the
// installer comes back from a stop (the shell has written over it).
char shown[25][80];
int shown_row = 0, shown_column = 0;
bool shown_wrap = false;  // a character in the last column moves on first

const char CLEAR_SCREEN[] = "\x1b[0m\x1b[H\x1b[2J";

void shown_clear() {
    memset(shown, ' ', sizeof shown);
    shown_row = shown_column = 0;
    shown_wrap = false;
}

void shown_line_feed() {
    if (shown_row < 24) {
        ++shown_row;
        return;
    }
    memmove(shown[0], shown[1], 24 * 80);
    memset(shown[24], ' ', 80);
}

void shown_put(char c) {
    if (c == '\r') {
        shown_column = 0;
        shown_wrap = false;
    } else if (c == '\n') {
        shown_line_feed();
        shown_wrap = false;
    } else if (c == '\b') {
        if (shown_column > 0) --shown_column;
        shown_wrap = false;
    } else if (static_cast<unsigned char>(c) >= 32 && c != 127) {
        if (shown_wrap) {
            shown_column = 0;
            shown_line_feed();
            shown_wrap = false;
        }
        shown[shown_row][shown_column] = c;
        if (shown_column == 79)
            shown_wrap = true;
        else
            ++shown_column;
    }
}

}  // namespace

// A stop or a continue waits until a piece of output is whole, on the
// terminal and in `shown` alike.
class OutputInOnePiece {
  public:
    OutputInOnePiece() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTSTP);
        sigaddset(&set, SIGCONT);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~OutputInOnePiece() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

  private:
    sigset_t old_;
};

namespace {

void show(const char *text, size_t n) {
    OutputInOnePiece piece;
    for (size_t i = 0; i < n; ++i) shown_put(text[i]);
    write_all(text, n);
}

}  // namespace

void put_text(const char *text) { show(text, strlen(text)); }

void set_video_mode(int mode) {
    if (mode != 3) return;
    OutputInOnePiece piece;
    shown_clear();
    write_all(CLEAR_SCREEN, sizeof CLEAR_SCREEN - 1);
}

namespace {

// Formats without stdio so that the break handler may use it from a signal.
char *put_number(char *p, int n) {
    char digits[12];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (k > 0) *p++ = digits[--k];
    return p;
}

void move_cursor(int row, int column) {
    char seq[32];
    char *p = seq;
    *p++ = '\x1b';
    *p++ = '[';
    p = put_number(p, row + 1);
    *p++ = ';';
    p = put_number(p, column + 1);
    *p++ = 'H';
    write_all(seq, static_cast<size_t>(p - seq));
}

}  // namespace

void set_cursor(int row, int column) {
    OutputInOnePiece piece;
    shown_row = std::min(std::max(row, 0), 24);
    shown_column = std::min(std::max(column, 0), 79);
    shown_wrap = false;
    move_cursor(row, column);
}

namespace {

// The screen as it was before a stop, the cursor where it was.
void draw_again() {
    write_all(CLEAR_SCREEN, sizeof CLEAR_SCREEN - 1);
    for (int r = 0; r < 25; ++r) {
        int n = 80;
        while (n > 0 && shown[r][n - 1] == ' ') --n;
        if (n == 0) continue;
        move_cursor(r, 0);
        write_all(shown[r], static_cast<size_t>(n));
    }
    move_cursor(shown_row, shown_column);
}

void restore_terminal() {
    if (terminal_raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    terminal_raw = 0;
}

// Back in the foreground after a stop: keys raw again and the current
// question on the screen as it was. In the background the terminal is the
// shell's; the continue that brings the installer to the foreground comes
// later.
void take_terminal_again() {
    if (!raw_wanted || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios);
    terminal_raw = 1;
    draw_again();
}

void on_continue(int) {
    int saved_errno = errno;
    continues = continues + 1;
    take_terminal_again();
    errno = saved_errno;
}

// Ctrl-Z (SIGTSTP): the terminal goes back to the shell as it was, the
// cursor below the screen, and the installer stops until it is continued.
void on_stop(int sig) {
    int saved_errno = errno;
    if (terminal_raw) move_cursor(24, 0);
    restore_terminal();
    sig_atomic_t before = continues;
    struct sigaction stop, mine;
    memset(&stop, 0, sizeof stop);
    stop.sa_handler = SIG_DFL;
    sigaction(sig, &stop, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);  // stopped here; the continue's handler runs before this returns
    sigprocmask(SIG_BLOCK, &set, nullptr);
    sigaction(sig, &mine, nullptr);
    // No stop came (a process group without a shell to continue it): the
    // installer goes on at once.
    if (continues == before) take_terminal_again();
    errno = saved_errno;
}

// The signals that end the installation as a break does: Ctrl-C and kill
// (SIGINT, SIGTERM), and the terminal going away (SIGHUP).
const int break_signals[] = {SIGINT, SIGTERM, SIGHUP};
// The other signals that end a program: the terminal is put back first,
// then the signal does what it always does.
const int ending_signals[] = {SIGQUIT, SIGPIPE,   SIGALRM, SIGUSR1, SIGUSR2,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGXFSZ};

void block_ending_signals(sigset_t *set) {
    sigemptyset(set);
    for (int sig : break_signals) sigaddset(set, sig);
    for (int sig : ending_signals) sigaddset(set, sig);
}

}  // namespace

void dos_exit(int code) {
    sigset_t block;
    block_ending_signals(&block);
    // Nor does a stop or a continue take the terminal once it is put back.
    sigaddset(&block, SIGTSTP);
    sigaddset(&block, SIGCONT);
    sigprocmask(SIG_BLOCK, &block, nullptr);
    restore_terminal();
    if (in_signal) _exit(code);
    std::exit(code);
}

namespace {

void on_signal(int) {
    in_signal = 1;
    break_handler();
    _exit(0);  // not reached: the handler ends the program
}

void on_ending_signal(int sig) {
    restore_terminal();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered as the handler returns
}

// Ctrl-C, and a keyboard that is gone (end of input), end the installation.
void user_break() {
    break_handler();
    dos_exit(0);
}

int read_byte() {
    for (;;) {
        unsigned char c;
        ssize_t r = read(STDIN_FILENO, &c, 1);
        if (r == 1) return c;
        if (r < 0 && errno == EINTR) continue;
        user_break();
    }
}

bool byte_follows() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, 50);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

// After an Esc byte: the rest of a key's escape sequence (arrows, function
// keys, Alt combinations) is read and dropped; false when the Esc stood alone.
bool read_escape_tail() {
    if (!byte_follows()) return false;
    int c = read_byte();
    if (c == '[') {
        while (byte_follows()) {
            c = read_byte();
            if (c >= 0x40 && c <= 0x7e) break;
        }
    } else if (c == 'O') {
        if (byte_follows()) read_byte();
    }
    return true;
}

int read_raw(int flush_first) {
    if (flush_first && terminal_raw) tcflush(STDIN_FILENO, TCIFLUSH);
    for (;;) {
        int c = read_byte();
        if (c == 3) user_break();
        // Ctrl-Z stops the installer as the terminal's own Ctrl-Z stops any
        // program (a SIGTSTP ignored by whoever started us stays ignored).
        if (c == 26 && raw_wanted) {
            raise(SIGTSTP);
            continue;
        }
        return c;
    }
}

}  // namespace

int read_key(int flush_first) {
    int c = read_raw(flush_first);
    if (c == 27) return read_escape_tail() ? 0 : 200;
    if (c == '\r') return 215;
    if (c == 8 || c == 127) return 216;
    return c;
}

int read_key_echo() {
    int c = read_raw(0);
    if (c == 27) return read_escape_tail() ? 0 : 27;
    if (c == 127) c = 8;
    char echo = static_cast<char>(c);
    if ((c >= 32 && c < 127) || c == '\r' || c == 8) show(&echo, 1);
    return c;
}

// ------------------------------------------------------------------ drives
//
// Each drive letter is a directory, its root; a drive keeps its own current
// directory, a list of components below the root. By default A: is the
// directory the installer is started in (the distribution), C: the user's
// home directory, B: the first removable medium mounted under /media/<user>
// or /run/media/<user> and D:, E:, ... the others. QUADREL_DRIVES
// ("A=/dir;B=/dir;C=/dir") replaces the whole table. The number of drives is
// one more than the highest letter in the table; the current drive is the one
// whose directory holds the working directory, and its current directory is
// the working directory.

struct Drive {
    bool mapped = false;
    std::string root;
    std::vector<std::string> cwd;
};

namespace {

Drive drive_table[26];
int drive_count = 0;
int current_drive = 0;

std::string real_path(const std::string &path) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
    return path;
}

std::vector<std::string> sorted_subdirectories(const std::string &dir) {
    std::vector<std::string> found;
    DIR *d = opendir(dir.c_str());
    if (!d) return found;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st;
        if (name == "." || name == "..") continue;
        if (stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            found.push_back(dir + "/" + name);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

void map_drive(int letter, const std::string &dir) {
    drive_table[letter].mapped = true;
    drive_table[letter].root = real_path(dir);
}

void default_drives(const std::string &work) {
    map_drive(0, work);
    const passwd *pw = getpwuid(getuid());
    const char *home = pw && pw->pw_dir && pw->pw_dir[0] ? pw->pw_dir : getenv("HOME");
    if (home && home[0]) map_drive(2, home);
    std::vector<std::string> media;
    if (pw && pw->pw_name) {
        for (const char *base : {"/media/", "/run/media/"}) {
            auto more = sorted_subdirectories(base + std::string(pw->pw_name));
            media.insert(media.end(), more.begin(), more.end());
        }
    }
    int letter = 1;
    for (const std::string &dir : media) {
        if (letter >= 26) break;
        map_drive(letter, dir);
        letter = letter == 1 ? 3 : letter + 1;
    }
}

bool parse_drives(const std::string &table, const std::string &work, std::string &error) {
    size_t start = 0;
    while (start <= table.size()) {
        size_t end = table.find(';', start);
        if (end == std::string::npos) end = table.size();
        std::string item = table.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        char letter = item[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
        if (item.size() < 3 || letter < 'A' || letter > 'Z' || item[1] != '=') {
            error = "QUADREL_DRIVES: \"" + item + "\" is not of the form X=directory";
            return false;
        }
        std::string dir = item.substr(2);
        if (dir[0] != '/') dir = work + "/" + dir;
        map_drive(letter - 'A', dir);
    }
    return true;
}

bool holds(const std::string &root, const std::string &path) {
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

bool setup_drives(std::string &error) {
    std::string work = real_path(".");
    const char *table = getenv("QUADREL_DRIVES");
    if (table && table[0]) {
        if (!parse_drives(table, work, error)) return false;
    } else {
        default_drives(work);
    }
    drive_count = 0;
    current_drive = -1;
    for (int d = 0; d < 26; ++d) {
        if (!drive_table[d].mapped) continue;
        drive_count = d + 1;
        if (holds(drive_table[d].root, work) &&
            (current_drive < 0 ||
             drive_table[d].root.size() > drive_table[current_drive].root.size()))
            current_drive = d;
    }
    if (current_drive < 0) {
        error = "QUADREL_DRIVES: the working directory " + work + " lies on none of the drives";
        return false;
    }
    Drive &cur = drive_table[current_drive];
    std::string rest = work.substr(cur.root == "/" ? 0 : cur.root.size());
    size_t pos = 0;
    while (pos < rest.size()) {
        size_t next = rest.find('/', pos + 1);
        if (next == std::string::npos) next = rest.size();
        std::string part = rest.substr(pos + 1, next - pos - 1);
        if (!part.empty()) cur.cwd.push_back(part);
        pos = next;
    }
    return true;
}

}  // namespace

void dos_start(void (*handler)()) {
    break_handler = handler;
    std::string error;
    if (!setup_drives(error)) {
        fprintf(stderr, "install: %s\n", error.c_str());
        std::exit(2);
    }
    shown_clear();
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_termios) == 0) {
        raw_termios = saved_termios;
        raw_termios.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw_termios.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
        raw_termios.c_cc[VMIN] = 1;
        raw_termios.c_cc[VTIME] = 0;
        raw_wanted = true;
        terminal_raw = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios);
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    block_ending_signals(&sa.sa_mask);
    // A break waits for a stop or a continue under way, and holds them off.
    sigaddset(&sa.sa_mask, SIGTSTP);
    sigaddset(&sa.sa_mask, SIGCONT);
    sa.sa_handler = on_signal;
    for (int sig : break_signals) sigaction(sig, &sa, nullptr);
    if (raw_wanted) {
        struct sigaction job;
        memset(&job, 0, sizeof job);
        block_ending_signals(&job.sa_mask);
        job.sa_flags = SA_RESTART;
        job.sa_handler = on_continue;
        sigaddset(&job.sa_mask, SIGTSTP);
        sigaction(SIGCONT, &job, nullptr);
        // The stop's own handler lets the continue's run inside it.
        job.sa_handler = on_stop;
        sigdelset(&job.sa_mask, SIGTSTP);
        struct sigaction old;
        if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(SIGTSTP, &job, nullptr);
    }
    sa.sa_handler = on_ending_signal;
    for (int sig : ending_signals) {
        // A signal ignored by whoever started us stays ignored.
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

int dos_current_drive() { return current_drive; }

int dos_select_drive(int drive) {
    if (drive >= 0 && drive < 26 && drive_table[drive].mapped) current_drive = drive;
    return drive_count;
}

namespace {

// A DOS name: at most 8 characters, a dot and at most 3 more (longer parts
// are cut, as DOS does); trailing spaces do not count; no characters DOS
// forbids in names.
bool dos_name(const std::string &part, std::string &name) {
    std::string base, ext;
    bool dot = false;
    for (char c : part) {
        if (c == '.') {
            if (dot) return false;
            dot = true;
        } else if (static_cast<unsigned char>(c) < 32 || strchr(" \"*+,/:;<=>?[\\]|", c)) {
            return false;
        } else {
            (dot ? ext : base) += c;
        }
    }
    if (base.empty()) return false;
    name = base.substr(0, 8);
    if (!ext.empty()) {
        name += '.';
        name.append(ext, 0, 3);
    }
    return true;
}

// The entry of `dir` that is `name` without regard to case, or `name` itself.
std::string match_name(const std::string &dir, const std::string &name) {
    struct stat st;
    if (lstat((dir + "/" + name).c_str(), &st) == 0) return name;
    std::string best;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (strcasecmp(e->d_name, name.c_str()) == 0 && (best.empty() || best > e->d_name))
                best = e->d_name;
        }
        closedir(d);
    }
    return best.empty() ? name : best;
}

std::string host_path(const Drive &drive, const std::vector<std::string> &parts) {
    std::string path = drive.root == "/" ? "" : drive.root;
    for (const std::string &p : parts) path += "/" + p;
    return path.empty() ? "/" : path;
}

// Turns a DOS path into a path of this machine. The path never leaves its
// drive's directory: ".." stops at the drive's root, and a drive letter or a
// separator inside a name is no valid name.
bool resolve(const char *path, std::string &host, int &drive_no, std::vector<std::string> &parts) {
    drive_no = current_drive;
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':') {
        drive_no = (path[0] & ~0x20) - 'A';
        path += 2;
    }
    const Drive &drive = drive_table[drive_no];
    if (!drive.mapped) return false;
    parts.clear();
    if (path[0] == '\\' || path[0] == '/')
        ++path;
    else
        parts = drive.cwd;
    std::string rest = path;
    size_t pos = 0;
    while (!rest.empty() && pos <= rest.size()) {
        size_t end = rest.find_first_of("\\/", pos);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(pos, end - pos);
        pos = end + 1;
        while (!part.empty() && part.back() == ' ') part.pop_back();
        if (part.empty()) return false;
        if (part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
            continue;
        }
        std::string name;
        if (!dos_name(part, name)) return false;
        parts.push_back(match_name(host_path(drive, parts), name));
    }
    host = host_path(drive, parts);
    return true;
}

// Whether something written at `host` stays inside its drive's directory:
// the directory it goes into, links followed, lies inside, and a link in its
// place leads to a file inside. Reading may follow links anywhere.
bool lands_inside(const Drive &drive, const std::string &host) {
    size_t slash = host.rfind('/');
    std::string parent = slash == 0 ? "/" : host.substr(0, slash);
    char buf[PATH_MAX];
    if (!realpath(parent.c_str(), buf) || !holds(drive.root, buf)) return false;
    struct stat st;
    if (lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return realpath(host.c_str(), buf) && holds(drive.root, buf);
    return true;
}

}  // namespace

int dos_make_dir(const char *path) {
    std::string host;
    int drive_no;
    std::vector<std::string> parts;
    if (!resolve(path, host, drive_no, parts) || parts.empty()) return -1;
    if (!lands_inside(drive_table[drive_no], host)) return -1;
    return mkdir(host.c_str(), 0777) == 0 ? 0 : -1;
}

int dos_change_dir(const char *path) {
    std::string host;
    int drive_no;
    std::vector<std::string> parts;
    if (path[0] == 0 || !resolve(path, host, drive_no, parts)) return -1;
    if (chdir(host.c_str()) != 0) return -1;
    drive_table[drive_no].cwd = parts;
    return 0;
}

// Something in a file's place that is neither a file nor a directory: a
// FIFO, a device, a socket.
namespace {

bool not_a_file_mode(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode); }

// fopen of a regular file only, and an open that never waits: a FIFO
// without a reader, or a device, would hold the installer inside the open or
// the copy, with the keys taken raw. Such a thing sets *not_a_file.
FILE *open_regular(const std::string &host, const char *mode, bool *not_a_file) {
    struct stat st;
    if (stat(host.c_str(), &st) == 0 && not_a_file_mode(st.st_mode)) {
        *not_a_file = true;
        return nullptr;
    }
    bool plus = strchr(mode, '+') != nullptr;
    int flags = (plus ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_NOCTTY;
    if (mode[0] != 'r') flags |= O_CREAT;
    if (mode[0] == 'a') flags |= O_APPEND;
    int fd = open(host.c_str(), flags, 0666);
    if (fd < 0) {
        // A FIFO or a device that took the file's place since the look.
        *not_a_file = errno == ENXIO;
        return nullptr;
    }
    bool looked = fstat(fd, &st) == 0;
    if (looked && !S_ISREG(st.st_mode)) *not_a_file = not_a_file_mode(st.st_mode);
    // Emptied ("w") only once it is known to be a file.
    if (!looked || !S_ISREG(st.st_mode) || (mode[0] == 'w' && ftruncate(fd, 0) != 0) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE *f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

}  // namespace

FILE *dos_open(const char *path, const char *mode, bool *not_a_file) {
    bool ignored;
    if (!not_a_file) not_a_file = &ignored;
    *not_a_file = false;
    std::string host;
    int drive_no;
    std::vector<std::string> parts;
    if (!resolve(path, host, drive_no, parts) || parts.empty()) return nullptr;
    bool writes = mode[0] != 'r' || strchr(mode, '+') != nullptr;
    if (writes && !lands_inside(drive_table[drive_no], host)) return nullptr;
    return open_regular(host, mode, not_a_file);
}

bool dos_same_file(const char *a, const char *b) {
    std::string host_a, host_b;
    int drive_no;
    std::vector<std::string> parts;
    struct stat sa, sb;
    return resolve(a, host_a, drive_no, parts) && resolve(b, host_b, drive_no, parts) &&
           stat(host_a.c_str(), &sa) == 0 && stat(host_b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
