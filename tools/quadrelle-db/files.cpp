// The tool's files: inputs read only when they are regular files, and never
// past the most their kind can hold; outputs written all or nothing, each as
// a temporary file beside its place, flushed to the disk and renamed over
// the old file only when every file of the run is safely written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "qdb.h"

namespace fs = std::filesystem;

namespace qdb {

namespace {

std::string reason(int err) { return std::strerror(err); }

std::string cannot_read(const std::string& why) { return "cannot be read (" + why + ")"; }

// Why a file of this type cannot be read, or "" for a regular file.
std::string not_regular(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return cannot_read("it is a directory");
    return cannot_read("not a regular file");
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A new file gets the usual 0666 less the umask; a replaced one keeps its
// permissions.
mode_t mode_for(const struct stat* old) {
    if (old) return old->st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

void sync_dir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

// One output on its way: where it goes and the temporary file holding it.
struct Staged {
    std::string place;  // the final name (a link already followed)
    std::string temp;
};

}  // namespace

std::optional<Bytes> read_input(const std::string& path, std::size_t max_size, std::string& why) {
    why.clear();
    // A FIFO, a device or a directory is refused before it is opened, and
    // the open never blocks, should one take a regular file's place.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        why = cannot_read(reason(errno));
        return std::nullopt;
    }
    if (!(why = not_regular(st.st_mode)).empty()) return std::nullopt;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = cannot_read(reason(errno));
        return std::nullopt;
    }
    if (::fstat(fd, &st) != 0 || !(why = not_regular(st.st_mode)).empty()) {
        if (why.empty()) why = cannot_read(reason(errno));
        ::close(fd);
        return std::nullopt;
    }
    // One byte past the limit tells a file that is too large.
    Bytes data;
    std::size_t want = max_size + 1;
    std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    data.resize(std::min(want, size + 1));
    std::size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            if (data.size() >= want) break;
            data.resize(std::min(want, data.size() * 2));
        }
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            why = cannot_read(reason(errno));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > max_size) {
        why = "is larger than " + std::to_string(max_size) +
              " bytes, the most quadrelle-db reads for it";
        return std::nullopt;
    }
    data.resize(got);
    return data;
}

std::optional<Bytes> read_file(const std::string& path) {
    std::string why;
    return read_input(path, kPngMax, why);
}

void OutputSet::add(const std::string& path, Bytes data) {
    for (auto& f : files_) {
        if (f.first == path) {
            f.second = std::move(data);
            return;
        }
    }
    files_.emplace_back(path, std::move(data));
}

bool OutputSet::commit(std::string& why) {
    std::vector<Staged> staged;
    std::vector<std::string> made_dirs;
    auto undo = [&](const std::string& msg) {
        for (const Staged& s : staged)
            if (!s.temp.empty()) ::unlink(s.temp.c_str());
        for (auto d = made_dirs.rbegin(); d != made_dirs.rend(); ++d) ::rmdir(d->c_str());
        why = msg;
        return false;
    };
    for (const auto& [path, data] : files_) {
        Staged s;
        s.place = path;
        // A link is followed: the file it names is the one replaced.
        std::error_code ec;
        if (fs::is_symlink(path, ec)) {
            fs::path target = fs::canonical(path, ec);
            if (!ec) s.place = target.string();
        }
        fs::path parent = fs::path(s.place).parent_path();
        if (parent.empty()) parent = ".";
        // The missing directories, outermost first.
        std::vector<fs::path> missing;
        for (fs::path p = parent; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
            missing.insert(missing.begin(), p);
            if (p == p.parent_path()) break;
        }
        for (const fs::path& d : missing) {
            if (::mkdir(d.c_str(), 0777) != 0 && errno != EEXIST)
                return undo(d.string() + ": cannot make the directory (" + reason(errno) + ")");
            made_dirs.push_back(d.string());
        }
        struct stat old;
        bool exists = ::stat(s.place.c_str(), &old) == 0;
        if (exists && !S_ISREG(old.st_mode))
            return undo(path + ": cannot be written (" +
                        (S_ISDIR(old.st_mode) ? "a directory is in its place"
                                              : "something other than a file is in its place") +
                        ")");
        std::string temp =
            (parent / ("." + fs::path(s.place).filename().string() + ".XXXXXX")).string();
        int fd = ::mkstemp(temp.data());
        if (fd < 0) return undo(path + ": cannot be written (" + reason(errno) + ")");
        s.temp = temp;
        staged.push_back(s);
        bool ok = write_all(fd, data.data(), data.size()) &&
                  ::fchmod(fd, mode_for(exists ? &old : nullptr)) == 0 && ::fsync(fd) == 0;
        int err = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) return undo(path + ": cannot be written (" + reason(err) + ")");
    }
    // Every file is whole on the disk: now each takes its place.
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (::rename(staged[i].temp.c_str(), staged[i].place.c_str()) != 0) {
            std::string msg = files_[i].first + ": cannot be written (" + reason(errno) + ")";
            if (i > 0) msg += "; the files before it were written";
            staged.erase(staged.begin(), staged.begin() + static_cast<long>(i));
            made_dirs.clear();
            return undo(msg);
        }
    }
    std::vector<std::string> dirs;
    for (const Staged& s : staged) {
        std::string d = fs::path(s.place).parent_path().string();
        if (d.empty()) d = ".";
        if (std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
    }
    for (const std::string& d : dirs) sync_dir(d);
    files_.clear();
    return true;
}

void write_file(const std::string& path, const Bytes& data) {
    OutputSet out;
    out.add(path, data);
    std::string why;
    if (!out.commit(why)) throw std::runtime_error(why);
}

void write_text(const std::string& path, const std::string& text) {
    write_file(path, Bytes(text.begin(), text.end()));
}

}  // namespace qdb
