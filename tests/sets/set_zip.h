// Archives for the set file's tests, made with libzip as any archive tool
// would make them: any names, stored or deflated, any Unix file type.
#pragma once
#include <string>
#include <vector>

struct zip_entry {
    std::string name;
    std::string data;
    bool stored = false;
    unsigned mode = 0100644;  // the Unix file type and permissions
};

// The archive's bytes.
std::string make_zip(const std::vector<zip_entry> &entries);
// The entries of a small set the reader takes (the game would not: the
// data files are tiny), manifest first.
std::vector<zip_entry> small_set();
// Renames an entry in the archive's bytes, in its local and central
// headers, to a name of the same length (libzip never writes a name twice).
std::string rename_entry(std::string zip, const std::string &from, const std::string &to);
// Sets the inflated size an entry's headers give.
std::string set_inflated_size(std::string zip, const std::string &name, unsigned size);

std::string slurp(const std::string &path);
void put(const std::string &path, const std::string &bytes);
