#include "platform/common/game_dirs.h"

#include <sys/stat.h>

#include "platform/common/backend.h"

namespace {

std::string data_dir, save_dir;

std::string in_dir(const std::string &dir, const char *name) {
    if (dir.empty() || name[0] == '/') return resolve_dos_name(name);
    std::string path = dir.back() == '/' ? dir : dir + "/";
    path += name;
    return resolve_dos_name(path.c_str());
}

}  // namespace

void game_dirs_set(const std::string &data, const std::string &saves) {
    data_dir = data;
    save_dir = saves;
}

std::string game_file_for_reading(const char *name) {
    if (save_dir.empty()) return in_dir(data_dir, name);
    std::string saved = in_dir(save_dir, name);
    struct stat st;
    if (stat(saved.c_str(), &st) == 0) return saved;
    return in_dir(data_dir, name);
}

std::string game_file_for_writing(const char *name) {
    return in_dir(save_dir.empty() ? data_dir : save_dir, name);
}
