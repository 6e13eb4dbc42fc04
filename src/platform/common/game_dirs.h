// Where the game's files are. By default every file is in the current
// directory, as on DOS. A backend may instead name directories of data files
// (only read; they may be read-only), searched in order, and a directory of
// saves: the game's own files are written there, and a name is looked up
// there first, then among the data files. Names match without regard to case
// either way.
#pragma once
#include <string>
#include <vector>

// The directories; no data directories and an empty save directory for the
// current directory.
void game_dirs_set(const std::vector<std::string> &data_dirs, const std::string &save_dir);
// The path to open for a name the game reads.
std::string game_file_for_reading(const char *name);
// The path to replace for a name the game writes.
std::string game_file_for_writing(const char *name);
