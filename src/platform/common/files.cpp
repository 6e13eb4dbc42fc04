// The game's files: opened by name without regard to case, as on DOS, and
// replaced whole through a temporary file so that a failed write never
// damages the old file.
#include <dirent.h>
#include <fcntl.h>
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

bool replace_file(const std::string &path, const uint8_t *data, size_t size) {
    std::string dir, base;
    split_name(path, &dir, &base);
    std::string temp = dir + "." + base + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = fchmod(fd, permissions_for(path)) == 0 && write_all(fd, data, size) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here leaves a good file.
    int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

}  // namespace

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
    FILE *f = std::fopen(path.c_str(), mode);
    // The game opens its data files "r+b" but never writes them: a read-only
    // file is opened for reading instead.
    if (!f && mode[0] == 'r' && std::strchr(mode, '+') &&
        (errno == EACCES || errno == EROFS || errno == EPERM)) {
        f = std::fopen(path.c_str(), "rb");
    }
    backend_trace_open(name, mode, f != nullptr);
    return f;
}

bool plat_replace_file(const char *name, const char *mode, const uint8_t *data, size_t size) {
    bool ok = replace_file(game_file_for_writing(name), data, size);
    backend_trace_open(name, mode, ok);
    return ok;
}
