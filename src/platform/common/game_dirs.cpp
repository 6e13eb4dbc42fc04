// Where the game's files are: the data directories and the saves directory.
#include "platform/common/game_dirs.h"

#include <sys/stat.h>

#include "platform/common/backend.h"

namespace {

std::vector<std::string> data_dirs;
std::string save_dir;

std::string in_dir(const std::string &dir, const char *name) {
    if (dir.empty() || name[0] == '/') return resolve_dos_name(name);
    std::string path = dir.back() == '/' ? dir : dir + "/";
    path += name;
    return resolve_dos_name(path.c_str());
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Among the data files only a regular file counts: a FIFO, a device or a
// directory of that name is passed by as a missing file is, so the next
// directory's file (the installed font, say) is read instead.
bool is_file(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void game_dirs_set(const std::vector<std::string> &data, const std::string &saves) {
    data_dirs = data;
    save_dir = saves;
}

std::string game_file_for_reading(const char *name) {
    if (!save_dir.empty()) {
        std::string saved = in_dir(save_dir, name);
        if (exists(saved)) return saved;
    }
    for (const std::string &dir : data_dirs) {
        std::string path = in_dir(dir, name);
        if (is_file(path)) return path;
    }
    return in_dir(data_dirs.empty() ? save_dir : data_dirs.front(), name);
}

std::string game_file_for_writing(const char *name) {
    return in_dir(save_dir.empty() && !data_dirs.empty() ? data_dirs.front() : save_dir, name);
}
