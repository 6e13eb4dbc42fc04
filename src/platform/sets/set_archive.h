// A set file (NAME.quadrelle) read and written with libzip. Reading is
// bounded and safe: the file at most kSetFileMax bytes, every entry checked
// by the rules of set_rules.h before anything is inflated, no entry
// inflated past the most the game reads of it, and every fault one line
// naming the file and the entry. Nothing is written here: a reader gets the
// set in memory, whole, or not at all.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/sets/set_rules.h"

namespace qset {

struct ReadResult {
    std::optional<SetContent> set;
    std::vector<std::string> errors;  // "FILE: ENTRY: why", one a fault
};

// The set in an archive's bytes; label names the file in the messages (and
// gives the title when the manifest has none).
ReadResult read_set(const Bytes &archive, const std::string &label);
// The same from a file: only a regular file of at most kSetFileMax bytes is
// read, and a FIFO or a device is refused without waiting on it.
ReadResult read_set_file(const std::string &path);

// The archive of a set, the same bytes for the same set: the "mimetype"
// entry first and stored, then the manifest and the five data files in a
// fixed order, each with the same time (1980-01-01 00:00) and permissions.
// False with why when libzip fails.
bool write_set(const SetContent &set, Bytes &archive, std::string &why);

// The file's name less its folder and its .quadrelle ending.
std::string set_file_stem(const std::string &path);

}  // namespace qset
