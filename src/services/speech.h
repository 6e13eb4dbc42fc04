// Speech output.
#pragma once

void find_speech_driver();
void speak(const char *text);
