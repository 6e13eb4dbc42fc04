// The PC speaker: the gate, the tone divisor, the effects that stand on their
// own, the title tune on the timer tick, and the voice and sound keys.
#include "services/sound.h"

#include "platform/platform.h"
#include "services/ega.h"
#include "services/keyboard.h"
#include "services/speech.h"
#include "state/game_state.h"

namespace {

struct tune_note_t {
    uint16_t ticks;
    uint16_t divisor;
};

// The title tune: 45 notes, 277 ticks in all.
constexpr tune_note_t TITLE_TUNE[45] = {
    {8, 1047}, {6, 1244}, {5, 1047}, {9, 1396}, {5, 1568}, {5, 1865}, {5, 1109}, {9, 1046},
    {6, 1661}, {5, 1865}, {5, 1479}, {5, 1109}, {5, 1109}, {9, 1244}, {5, 1047}, {5, 1109},
    {5, 1396}, {5, 1109}, {5, 1396}, {5, 1567}, {5, 1109}, {5, 1396}, {5, 1047}, {5, 1109},
    {5, 830},  {5, 933},  {5, 830},  {5, 933},  {5, 830},  {5, 933},  {5, 987},  {5, 933},
    {13, 784}, {6, 1109}, {5, 1047}, {6, 933},  {5, 1047}, {6, 1244}, {5, 1047}, {5, 1109},
    {5, 1244}, {6, 784},  {7, 933},  {9, 1109}, {22, 830},
};

}  // namespace

void speaker_on() {
    if (sound_on == 1) plat_port61_write(speaker_port_saved | 3);
}

void speaker_off() { plat_port61_write(speaker_port_saved & 0xFC); }

void speaker_tone(uint16_t divisor) { plat_speaker_divisor(divisor); }

// All 100 squares take the covered look to a rising tone: 1900 down to 1000,
// then 2000 again, a cycle of 11. Each tone lasts as long as its square takes
// to draw; the speaker itself gives every tone a few milliseconds, so the
// sweep is heard on a fast machine too.
void board_sweep() {
    speaker_on();
    int d = 2000;
    for (int n = 1; n <= 100; n++) {
        d = d == 1000 ? 2000 : d - 100;
        speaker_tone(uint16_t(d));
        ega_square_frame(square_pos[n].x, square_pos[n].y, 4, 12, 0);
    }
    speaker_off();
}

// LOSE A TURN: 71 tones falling from 1193 Hz to 149 Hz, 22 ms each.
void lose_turn_glide() {
    speaker_on();
    for (int d = 1000; d <= 8000; d += 100) {
        speaker_tone(uint16_t(d));
        plat_delay(22);
    }
    speaker_off();
}

// FREE: a 1193 Hz buzz broken 24 times.
void free_card_buzz() {
    for (int i = 0; i < 24; i++) {
        speaker_on();
        speaker_tone(1000);
        plat_delay(27);
        speaker_off();
    }
}

void start_title_tune() {
    if (sound_on != 1) return;
    save_tick_vector();
    tune_installed = 1;
    plat_set_tick_handler(title_tune_tick);
    plat_port61_write(speaker_port_saved | 3);
    speaker_tone(TITLE_TUNE[0].divisor);
}

// On the timer tick: note k sounds for its number of ticks, then the next.
// It never touches the gate.
void title_tune_tick() {
    tune_tick_count++;
    if (TITLE_TUNE[tune_note].ticks > tune_tick_count) return;
    tune_note++;
    if (tune_note == 45) tune_note = 0;
    tune_tick_count = 0;
    speaker_tone(TITLE_TUNE[tune_note].divisor);
}

void save_tick_vector() { saved_tick_vector = plat_get_tick_handler(); }

void restore_tick_vector() { plat_set_tick_handler(saved_tick_vector); }

// F9 switches the voice, F10 the sound effects; each says what it did.
int option_key(int code) {
    if (code == KEY_F9) {
        if (voice_on == 0) {
            voice_on = 1;
            speak("voice");
            speak(" function now ");
            speak(" activated.");
        } else {
            speak("voice");
            speak(" function now ");
            speak(" D activated.");
            voice_on = 0;
        }
    } else if (code == KEY_F10) {
        if (sound_on == 0) {
            sound_on = 1;
            speak("Sound effects");
            speak(" function now ");
            speak(" activated.");
        } else {
            speaker_off();
            speak("Sound effects");
            speak(" function now ");
            speak(" D activated.");
            sound_on = 0;
        }
    }
    plat_switches(voice_on == 1, sound_on == 1);
    return 1;
}
