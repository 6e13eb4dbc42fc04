// The voice for a set's language, at the speed the player chose.
#include "platform/sdl/voice_language.h"

#include <espeak-ng/speak_lib.h>

#include <cstdio>

#include "platform/sdl/sdl_backend.h"

namespace {

// The setters only store the language and rate here; the speech thread applies them in
// choose_voice, once after espeak-ng starts, so a value set later waits for the next start of
// speech.
std::string voice_language;  // "" for the default voice
int voice_rate = 0;          // words a minute; 0 for espeak-ng's own

}  // namespace

void sdl_backend_set_voice_language(const std::string &tag) { voice_language = tag; }

void sdl_backend_set_voice_rate(int words_per_minute) { voice_rate = words_per_minute; }

std::vector<std::string> voice_names_for(const std::string &tag) {
    std::string lower;
    // Folds ASCII letters only, whatever the locale.
    for (char c : tag) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    std::vector<std::string> names;
    // Cuts at each hyphen from the right: "zh-Hant-TW" has end 10, 7, 2, giving "zh-hant-tw",
    // "zh-hant", "zh". Searching from end - 1 skips the hyphen just cut at, which would otherwise
    // be found forever; an empty tag gives no names.
    for (size_t end = lower.size(); end > 0 && end != std::string::npos;
         end = lower.rfind('-', end - 1))
        names.push_back(lower.substr(0, end));
    return names;
}

namespace window_backend {

void choose_voice() {
    bool chosen = false;
    if (!voice_language.empty()) {
        for (const std::string &name : voice_names_for(voice_language)) {
            if (espeak_SetVoiceByName(name.c_str()) == EE_OK) {
                chosen = true;
                break;
            }
        }
        if (!chosen)
            std::fprintf(stderr,
                         "quadrelle: espeak-ng has no voice for %s, the set's language; the "
                         "default voice speaks\n",
                         voice_language.c_str());
    }
    if (!chosen && espeak_SetVoiceByName("en-us") != EE_OK) espeak_SetVoiceByName("en");
    // The final 0 makes the rate absolute, not an offset.
    if (voice_rate != 0) espeak_SetParameter(espeakRATE, voice_rate, 0);
}

}  // namespace window_backend
