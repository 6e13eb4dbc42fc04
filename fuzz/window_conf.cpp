// Fuzz target: window.conf, the window the desktop game remembers. The input
// is the file's text; whatever it holds, the settings are ones the game can
// open a window with, and they read back the same from the text written
// for them.
#include <string>

#include "fuzz_check.h"
#include "platform/sdl/desktop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    window_settings s = parse_settings(text);
    fuzz_expect((s.width == 0) == (s.height == 0), "a size with one side only");
    if (s.width != 0) {
        fuzz_expect(s.width >= 320 && s.width <= 16384, "a width out of range");
        fuzz_expect(s.height >= 240 && s.height <= 16384, "a height out of range");
    }
    window_settings back = parse_settings(settings_text(s));
    fuzz_expect(back.fullscreen == s.fullscreen && back.width == s.width && back.height == s.height,
                "the settings written read back otherwise");
    return 0;
}
