// What the backends share below the platform interface: the pieces of
// files.cpp (a backend that keeps saves elsewhere hooks in through
// pc_save_store, pc.h). Game code never includes this header.
#pragma once
#include <cstdint>
#include <string>

// The file of the current directory (or of the directory part of name) whose
// name matches without regard to ASCII case; name itself when none does.
std::string resolve_dos_name(const char *name);

// Replaces the file at path with the given bytes, whole or not at all
// (temporary file beside it, flushed, renamed over it, the directory
// flushed). A file the player may not write, or made read-only, stays as it
// is. The new file keeps the old one's permissions.
bool replace_file(const std::string &path, const uint8_t *data, size_t size);

// Tests only: called between making a replacement's temporary file and
// locking it, with the temporary file's path, to stand in for another game
// acting in that moment.
extern void (*replace_file_test_hook)(const char *temp_path);
