// The program frame: start-up in its fixed order, the break handler that
// ends the run from anywhere, and what every exit puts back.
#include "services/startup.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "services/error_screen.h"
#include "services/screen.h"
#include "services/sound.h"
#include "services/speech.h"
#include "state/game_state.h"
#include "state/random.h"

constexpr size_t PICTURE_BUF_SIZE = 36000;

// Vector 0x24: its result goes back to the system as the action code, and 0
// means "ignore", so a failing file operation simply returns its failure.
int critical_error_handler() { return 0; }

void save_critical_vector() { saved_critical_vector = critical_vector; }

void restore_critical_vector() { critical_vector = saved_critical_vector; }

// Only mode 3, the 80 x 25 colour text screen, is ever asked for.
void set_video_mode(uint8_t mode) {
    if (mode == 3) plat_text_mode();
}

// Registers 0-7 take their own number, 8-15 the bright values 56-63, so that
// colour 6 shows dark yellow rather than brown.
void set_palette() {
    for (int r = 0; r < 16; r++) set_palette_register(r, r < 8 ? r : r + 48);
}

void build_char_str() {
    for (int c = 32; c <= 126; c++) {
        char_str[c - 32][0] = char(c);
        char_str[c - 32][1] = 0;
    }
}

// Ctrl-C, Ctrl-Break or the window closing, from whatever the game was doing.
[[noreturn]] void fatal_exit() {
    plat_port61_write(speaker_port_saved & 0xFC);
    restore_critical_vector();
    if (tune_installed == 1) restore_tick_vector();
    set_video_mode(3);
    plat_stdout("Quadrelle(tm) prematurely terminated.\n");
    plat_exit(0);
}

void init_program() {
    // 1. The random seed: the calendar time modulo 65535, unless the run
    // names its own seed.
    uint32_t seed;
    if (!plat_seed_override(&seed)) {
        int32_t t = plat_time() % 65535;
        if (t < 0) t += 65535;
        seed = uint32_t(t);
    }
    seed_random(seed);
    // 2. The picture buffer, once for the whole run.
    if (picture_buf == nullptr) picture_buf = static_cast<uint8_t *>(std::malloc(PICTURE_BUF_SIZE));
    if (picture_buf == nullptr) error_screen(6);
    // Cleared, so that a picture file that fills less of it shows the same
    // on every run.
    std::memset(picture_buf, 0, PICTURE_BUF_SIZE);
    // What interrupted saves of earlier runs left behind.
    plat_remove_stale_temporaries("hof.dat");
    plat_remove_stale_temporaries("playcfg.dat");
    // 3. The critical-error handler.
    save_critical_vector();
    critical_vector = critical_error_handler;
    // 4, 5. The speech synthesizer; the voice starts on either way.
    find_speech_driver();
    voice_on = 1;
    plat_switches(voice_on == 1, sound_on == 1);
    // 6, 7. The graphics screen and its 8 x 8 font.
    if (open_graphics() != 0) error_screen(8);
    // 8. Direct drawing starts in XOR.
    ega_xor_mode();
    // 9. The speaker port as it was.
    speaker_port_saved = plat_port61_read();
    // 10. Ctrl-C and Ctrl-Break end the game in order.
    plat_set_break_handler(fatal_exit);
    // 11, 12.
    build_char_str();
    set_palette();
}
