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
#include <string>

#include "platform/common/backend.h"
#include "platform/common/game_dirs.h"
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
    std::string temp = dir + "." + base + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    // Held until the file is closed (or the process ends): a start-up
    // clean-up never takes a temporary file that is still being written.
    flock(fd, LOCK_EX);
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

FILE *plat_fopen(const char *name, const char *mode) {
    std::string path = mode[0] == 'r' ? game_file_for_reading(name) : game_file_for_writing(name);
    FILE *f = open_regular(path, mode);
    // The game opens its data files "r+b" but never writes them: a read-only
    // file is opened for reading instead.
    if (!f && mode[0] == 'r' && std::strchr(mode, '+') &&
        (errno == EACCES || errno == EROFS || errno == EPERM)) {
        f = open_regular(path, "rb");
    }
    backend_trace_open(name, mode, f != nullptr);
    return f;
}

bool plat_replace_file(const char *name, const char *mode, const uint8_t *data, size_t size) {
    bool ok = replace_file(game_file_for_writing(name), data, size);
    backend_trace_open(name, mode, ok);
    return ok;
}

bool plat_file_exists(const char *name) {
    struct stat st;
    return lstat(game_file_for_reading(name).c_str(), &st) == 0;
}

void plat_remove_stale_temporaries(const char *name) {
    // The temporaries lie beside the file the game replaces.
    std::string dir, base;
    split_name(game_file_for_writing(name), &dir, &base);
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        if (!is_temporary_of(e->d_name, base.c_str())) continue;
        std::string path = dir + e->d_name;
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        // Only a regular file that no running save holds any more.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        close(fd);
    }
    closedir(d);
}
