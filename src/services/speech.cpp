// placeholder bodies until this module is written
#include "services/speech.h"

void find_speech_driver() {}
void speak(const char *) {}
