// Where a set file's data files and saves go on the desktop.
#include "platform/sdl/set_places.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/common/backend.h"
#include "platform/sets/set_archive.h"

namespace {

// True when path already holds exactly these bytes.
bool holds(const std::string &path, const qset::Bytes &data) {
    // O_NONBLOCK keeps the open from waiting if the path is a named pipe, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    // One byte more than expected shows a longer file: for 100 bytes of data, a file of 150 gives
    // 101 and is refused.
    qset::Bytes have(data.size() + 1);
    size_t got = 0;
    while (got < have.size()) {
        ssize_t n = read(fd, have.data() + got, have.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop like the end of the file.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return got == data.size() && std::memcmp(have.data(), data.data(), data.size()) == 0;
}

}  // namespace

// On failure data_dirs stays empty and error says why, which is how main tells a fatal fault from
// a warning.
file_places choose_set_file_places(const std::string &path, std::string *language) {
    file_places p;
    qset::ReadResult r = qset::read_set_file(path);
    if (!r.set) {
        for (const std::string &e : r.errors) p.error += (p.error.empty() ? "" : "\n") + e;
        return p;
    }
    const qset::SetContent &set = *r.set;
    // Named by the content's hash, so a changed set gets its own folder.
    std::string cache =
        xdg_dir("XDG_CACHE_HOME", ".cache") + "/quadrelle/sets/" + qset::content_hash(set);
    if (!make_dirs(cache, 0700)) {
        p.error = "cannot make " + cache + ": " + std::strerror(errno);
        return p;
    }
    for (size_t k = 0; k < qset::kDataFiles.size(); k++) {
        std::string file = cache + "/" + qset::kDataFiles[k].name;
        const qset::Bytes &data = set.data[k];
        // Files that already match are left untouched; a missing or altered copy is written again.
        if (!holds(file, data) && !replace_file(file, data.data(), data.size())) {
            p.error = "cannot write " + file + ": " + std::strerror(errno);
            return p;
        }
    }
    if (language) *language = set.manifest.language;
    p.dos_way = false;
    p.data_dirs = {cache};
    if (std::string installed = installed_data_dir(); !installed.empty())
        p.data_dirs.push_back(installed);
    else if (dir_holds_game_data("."))
        p.data_dirs.push_back(".");
    std::string saves =
        xdg_dir("XDG_DATA_HOME", ".local/share") + "/quadrelle/sets/" + qset::save_folder_name(set);
    p.save_dir = saves;
    // No early return: the set can still be played, only without saves.
    if (!make_dirs(saves, 0700))
        p.error = "cannot make " + saves + ": " + std::strerror(errno) +
                  "; the set-up and the hall of fame are not kept";
    return p;
}
