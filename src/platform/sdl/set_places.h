// A set file (NAME.quadrelle) played on the desktop: read whole and checked
// before anything is written, its data files kept where the game reads
// them, its set-up and hall of fame kept apart. Plain POSIX, apart from
// libzip, so tests can use it directly.
#pragma once
#include <string>

#include "platform/sdl/desktop.h"

// Reads the set file at path. When it is sound, its five data files are in
// $XDG_CACHE_HOME/quadrelle/sets/<content hash> (written only when they
// are not there already), the files a set lacks (the font file) come from
// the installed data (else from the current directory, when it holds the
// game's data), and the saves go to
// $XDG_DATA_HOME/quadrelle/sets/<title>-<content hash>, so the same set
// keeps one hall of fame wherever its file lies, and every other set its
// own. language receives the set's language (a BCP 47 tag). When the set is
// bad, data_dirs is empty and error holds one line per fault, "FILE: ENTRY:
// why", and nothing has been written.
file_places choose_set_file_places(const std::string &path, std::string *language);
