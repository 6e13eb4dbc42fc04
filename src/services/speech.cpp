// Speech: the synthesizer is looked for once at start-up; texts are handed
// to it only while the voice is on.
#include "services/speech.h"

#include "platform/platform.h"
#include "state/game_state.h"

void find_speech_driver() { speech_present = plat_speech_available() ? 1 : 0; }

void speak(const char *text) {
    if (voice_on != 1 || speech_present != 1) return;
    plat_speak(text);
}
