// The game's files: opened by name without regard to case, as on DOS, and
// replaced whole through a temporary file so that a failed write never
// damages the old file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/common/backend.h"
#include "platform/common/game_dirs.h"
#include "platform/common/pc.h"
#include "platform/platform.h"

namespace {

bool same_name_ascii(const char *a, const char *b) {
    for (;; a++, b++) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// Directory part ("" or ending in '/') and file part of a name.
void split_name(const std::string &name, std::string *dir, std::string *base) {
    size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        dir->clear();
        *base = name;
    } else {
        *dir = name.substr(0, slash + 1);
        *base = name.substr(slash + 1);
    }
}

bool write_all(int fd, const uint8_t *data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The new file keeps the old one's permissions; a new name gets the usual
// 0666 less the umask.
mode_t permissions_for(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A file the player may not write, or made read-only, stays as it is, as
// does anything there that is no regular file.
bool may_replace(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return false;
    return (st.st_mode & 0222) != 0 && access(path.c_str(), W_OK) == 0;
}

bool replace_whole(const std::string &path, const uint8_t *data, size_t size) {
    if (!may_replace(path)) return false;
    std::string dir, base;
    split_name(path, &dir, &base);
    const std::string pattern = dir + "." + base + ".XXXXXX";
    std::string temp;
    int fd = -1;
    // The lock is held until the file is closed (or the process ends): a
    // start-up clean-up never takes a temporary file that is still being
    // written. Another game's clean-up may take it in the moment between
    // making and locking it, though: then it has lost its name, and a new
    // one is made.
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        temp = pattern;
        fd = mkstemp(temp.data());
        if (fd < 0) return false;
        if (replace_file_test_hook) replace_file_test_hook(temp.c_str());
        flock(fd, LOCK_EX);
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_nlink == 0) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return false;
    bool ok = fchmod(fd, permissions_for(path)) == 0 && write_all(fd, data, size) && fsync(fd) == 0;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) unlink(temp.c_str());
    if (close(fd) != 0 || !ok) return false;
    // Make the rename itself durable; a failure here leaves a good file.
    int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

// The temporary-file name of a save: "." + the save's name (any case) + "."
// + six letters or digits, as mkstemp makes them.
bool is_temporary_of(const char *entry, const char *name) {
    size_t n = std::strlen(name), e = std::strlen(entry);
    if (e != n + 8 || entry[0] != '.' || entry[n + 1] != '.') return false;
    std::string middle(entry + 1, n);
    if (!same_name_ascii(middle.c_str(), name)) return false;
    for (size_t i = n + 2; i < e; i++) {
        unsigned char c = static_cast<unsigned char>(entry[i]);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Opens a file only when it is a regular file: a FIFO, a device or a
// directory of that name counts as missing (and opening never blocks).
FILE *open_regular(const std::string &path, const char *mode) {
    int flags;
    bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            flags = plus ? O_RDWR : O_RDONLY;
            break;
        case 'w':
            flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            break;
        case 'a':
            flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            break;
        default:
            errno = EINVAL;
            return nullptr;
    }
    // Truncating waits until the file is known to be a regular one.
    bool truncate = (flags & O_TRUNC) != 0;
    int fd = open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = ENOENT;
        return nullptr;
    }
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        (truncate && ftruncate(fd, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    FILE *f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

// The lock file that games sharing a save directory hold between reading a
// save and replacing it: beside the save, never the save itself (the rename
// replaces that file, and a lock on it would go with the old one).
std::string lock_path_for(const char *name) {
    std::string dir, base, asked, ignored;
    split_name(game_file_for_writing(name), &dir, &base);
    split_name(name, &ignored, &asked);
    return dir + "." + asked + ".lock";
}

struct held_lock {
    std::string name, path;
    int fd;
};
held_lock held_locks[4];
int held_count = 0;

double seconds_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// How long a game waits for a neighbour that holds a save; one that is
// stopped or hangs is then passed by, so that no game waits for ever.
constexpr double LOCK_PATIENCE_SECONDS = 5.0;

// The lock file, locked; -1 when it cannot be had (a directory the player
// may not write, a file system without locks, a neighbour that does not let
// go): the game then goes on without it, as alone.
int take_lock(const std::string &path) {
    double give_up = seconds_now() + LOCK_PATIENCE_SECONDS;
    for (;;) {
        int fd = open(path.c_str(),
                      O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        struct stat st, now;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return -1;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The holder before us removes the file as it lets go: a lock on
            // a file that has lost its name holds nobody off.
            if (lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
                now.st_ino == st.st_ino)
                return fd;
        } else if (errno != EWOULDBLOCK) {
            close(fd);
            return -1;
        }
        close(fd);
        if (seconds_now() >= give_up) return -1;
        timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// Removes a temporary or lock file that nobody holds: only a regular file,
// and only while it still has the name it was found under (a save that
// finished meanwhile renamed its temporary file away).
void remove_unless_held(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st, now;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        unlink(path.c_str());
    close(fd);
}

}  // namespace

void (*replace_file_test_hook)(const char *temp_path) = nullptr;

namespace {

// A backend that keeps the game's saves beside the file system brings the
// stored copy in before the game opens or looks for it...
void wanted(const char *name) {
    if (pc_save_store *s = pc().saves) s->wanted(name);
}

// ...and keeps a file once it is written whole. A watcher sees every opening.
void opened(const char *name, const char *mode, bool ok) {
    if (pc_observer *o = pc().observer) o->file_opened(name, mode, ok);
    if (pc_save_store *s = pc().saves; s && ok && std::strchr(mode, 'w')) s->saved(name);
}

}  // namespace

bool replace_file(const std::string &path, const uint8_t *data, size_t size) {
    return replace_whole(path, data, size);
}

std::string resolve_dos_name(const char *name) {
    std::string path(name);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return path;
    std::string dir, base;
    split_name(path, &dir, &base);
    if (base.empty()) return path;
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return path;
    // Of several spellings of the same name the first in byte order wins, so
    // the choice does not depend on the order of the directory.
    std::string best;
    while (dirent *e = readdir(d)) {
        if (same_name_ascii(e->d_name, base.c_str()) && (best.empty() || best > e->d_name)) {
            best = e->d_name;
        }
    }
    closedir(d);
    return best.empty() ? path : dir + best;
}

FILE *files_fopen(const char *name, const char *mode) {
    wanted(name);
    std::string path = mode[0] == 'r' ? game_file_for_reading(name) : game_file_for_writing(name);
    FILE *f = open_regular(path, mode);
    // The game opens its data files "r+b" but never writes them: a read-only
    // file is opened for reading instead.
    if (!f && mode[0] == 'r' && std::strchr(mode, '+') &&
        (errno == EACCES || errno == EROFS || errno == EPERM)) {
        f = open_regular(path, "rb");
    }
    opened(name, mode, f != nullptr);
    return f;
}

bool files_replace(const char *name, const char *mode, const uint8_t *data, size_t size) {
    bool ok = replace_file(game_file_for_writing(name), data, size);
    opened(name, mode, ok);
    return ok;
}

bool files_exist(const char *name) {
    wanted(name);
    struct stat st;
    return lstat(game_file_for_reading(name).c_str(), &st) == 0;
}

// A game played from a stream touches no file.
void plat_remove_stale_temporaries(const char *name) {
    if (pc().stream_playing) return;
    // The temporaries lie beside the file the game replaces.
    std::string dir, base;
    split_name(game_file_for_writing(name), &dir, &base);
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        if (is_temporary_of(e->d_name, base.c_str())) remove_unless_held(dir + e->d_name);
    }
    closedir(d);
    // And the lock file of a game killed while it held the save.
    remove_unless_held(lock_path_for(name));
}

void plat_hold_file(const char *name) {
    if (pc().stream_playing) return;
    if (held_count == int(sizeof held_locks / sizeof held_locks[0])) return;
    std::string path = lock_path_for(name);
    int fd = take_lock(path);
    if (fd >= 0) held_locks[held_count++] = {name, path, fd};
}

void plat_release_file(const char *name) {
    for (int i = held_count - 1; i >= 0; i--) {
        if (held_locks[i].name != name) continue;
        // Removed while still held, so that nobody locks the name in between.
        unlink(held_locks[i].path.c_str());
        close(held_locks[i].fd);
        for (int j = i; j + 1 < held_count; j++) held_locks[j] = held_locks[j + 1];
        held_count--;
        return;
    }
}
