// The window's voice for a language: a set file's language (a BCP 47 tag)
// picks espeak-ng's voice for it; without one, or when espeak-ng has none,
// the default voice speaks, as always.
#pragma once
#include <string>
#include <vector>

// The espeak-ng voice names to try for a tag, most particular first:
// "pt-BR" gives "pt-br", "pt".
std::vector<std::string> voice_names_for(const std::string &tag);

namespace window_backend {
// Sets espeak-ng's voice (it is initialised) for the language set with
// sdl_backend_set_voice_language; when espeak-ng has no voice for it, says
// so in one line on standard error and takes the default voice.
void choose_voice();
}  // namespace window_backend
