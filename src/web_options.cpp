// The web program's view of the game's F9 and F10 switches, read by the page
// for its Voice and Sound buttons: bit 0 the voice is on, bit 1 the sound
// effects are on, bit 2 the browser has a voice to speak with. It sits beside
// program.cpp, above the game state it reads, and is linked only by the web
// build.
#include <emscripten.h>

#include "state/game_state.h"

extern "C" EMSCRIPTEN_KEEPALIVE int web_options() {
    return (voice_on ? 1 : 0) | (sound_on ? 2 : 0) | (speech_present ? 4 : 0);
}
