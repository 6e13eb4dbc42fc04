// Fuzz target: the headless driver's key script. The input is the script
// file; when the driver takes it, the game runs under it for a short while
// of its virtual clock (the title screen and the set-up form).
#include <string>

#include "fuzz_support.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // "snap FILE" writes a picture wherever FILE says: not from random bytes.
    if (std::string(reinterpret_cast<const char *>(data), size).find("snap") != std::string::npos)
        return 0;
    fuzz_setup();
    fuzz_put("keys.txt", data, size);
    fuzz_run({"--keys", "keys.txt", "--max-ms", "30000", "--seed", "1"}, [] { game_main(); });
    return 0;
}
