// quadrelle-db and the set file (NAME.quadrelle): pack a folder of data
// files into one, unpack one into a folder, check and dump one, and import
// spreadsheets straight into one. The archive and its rules are the game's
// own (src/platform/sets), so the tool and the game read a set alike.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/sets/set_archive.h"
#include "qdb.h"

namespace qdb {

// What the command line says of the manifest; unset fields keep what the
// folder's manifest.txt says, else their defaults.
struct ManifestOptions {
    std::optional<std::string> title, author, licence, language;
};

// The commands of a set file, when args (the command line less the program)
// is one: pack, unpack, check or dump of a file, import with an output
// ending in .quadrelle. False when args is none of them (the folder
// commands then run); else status and log are the command's.
bool run_set_command(const std::vector<std::string>& args, std::string& log, int& status);

int pack_command(const std::string& dir, const std::string& file, const ManifestOptions& opts,
                 std::string& log);
int unpack_command(const std::string& file, const std::string& dir, std::string& log);
int check_set_file_command(const std::string& file, std::string& log);
int dump_set_file_command(const std::string& file, const std::string& out_dir, std::string& log);
// Imports the sheets into a set file. What the sheets do not give (the
// pictures; the phrases when only questions come) is taken from base: a
// folder of data files or a set file, by default the installed game's data.
int import_set_command(const std::vector<std::string>& csv_files, const std::string& file,
                       const ManifestOptions& opts, const std::string& base, std::string& log);

// The five data files of a set as check reads them.
DataSet data_set_of(const qset::SetContent& set);
// The installed game's data folder, found from the tool's own place, or "".
std::string installed_data_dir();

}  // namespace qdb
