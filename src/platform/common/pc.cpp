// The PC's state and rules, once for every backend, and the machine's calls
// of platform.h: the screen's memory and palette registers, the speaker's
// port and divisor, the timer tick's handler, the break, and what the game
// shows a watcher.
#include "platform/common/pc.h"

#include <cstring>

pc_machine &pc() {
    static pc_machine machine;
    return machine;
}

void pc_machine::check_break() {
    if (break_pending && break_handler) {
        // Playing a stream, only the stream's breaks run.
        if (stream_break && !stream_break()) return;
        break_pending = false;
        break_handler();
    }
}

void pc_machine::reset() {
    std::memset(frame, 0, sizeof frame);
    std::memcpy(palette, ADAPTER_PALETTE, sizeof palette);
    port61 = PORT61_AT_START;
    divisor = 0;
    keys.clear();
    break_pending = false;
    break_handler = nullptr;
    tick_handler = nullptr;
    ticks = tick_pacer{};
    voice_switch = sound_switch = false;
    key_owner = 0;
    told_gate_ = false;
    told_divisor_ = 0;
}

void pc_machine::set_palette(int reg, uint8_t value) {
    reg &= 15;
    value &= 63;
    palette[reg] = value;
    if (observer) observer->palette(reg, value);
    if (devices) devices->palette_changed();
}

// The speaker is heard to change only when its gate or divisor does.
void pc_machine::speaker_written() {
    bool gate = speaker_gate();
    if (gate == told_gate_ && divisor == told_divisor_) return;
    told_gate_ = gate;
    told_divisor_ = divisor;
    if (observer) observer->tone(gate, divisor);
    if (devices) devices->speaker_changed(gate, divisor);
}

void pc_machine::port61_write(uint8_t value) {
    port61 = value;
    speaker_written();
}

void pc_machine::speaker_divisor(uint16_t value) {
    divisor = value;
    speaker_written();
}

namespace {
// The handler of the ticks being run on a real clock (run_ticks).
tick_handler_t pacing = nullptr;
void paced_tick() {
    if (!pc().stream_tick || pc().stream_tick()) pacing();
}
}  // namespace

void pc_machine::run_ticks(double now) {
    pacing = tick_handler;
    ticks.run(tick_handler ? paced_tick : nullptr, now);
}

void pc_machine::tick() {
    if (tick_handler && (!stream_tick || stream_tick())) tick_handler();
}

// The first tick comes one period after a handler is put in place.
void pc_machine::set_tick_handler(tick_handler_t handler) {
    if (handler && !tick_handler) ticks.start(devices ? devices->seconds() : 0);
    tick_handler = handler;
}

void pc_machine::set_break_handler(void (*handler)()) {
    if (devices) devices->break_handler_set();
    break_handler = handler;
}

// A mode switch clears the screen's memory and puts the palette registers
// back to the adapter's.
void pc_machine::text_mode() {
    std::memset(frame, 0, sizeof frame);
    std::memcpy(palette, ADAPTER_PALETTE, sizeof palette);
    if (devices) devices->text_mode();
}

void pc_machine::switches(bool voice, bool sound) {
    if (voice == voice_switch && sound == sound_switch) return;
    voice_switch = voice;
    sound_switch = sound;
    if (devices) devices->switches_changed(voice, sound);
}

// ---- the machine's calls of platform.h ---------------------------------------

uint8_t *plat_frame() { return pc().frame; }

void plat_frame_changed() {
    if (pc_devices *d = pc().devices) d->frame_changed();
}

void plat_set_palette(int reg, uint8_t value) { pc().set_palette(reg, value); }
uint8_t plat_get_palette(int reg) { return pc().palette[reg & 15]; }
void plat_text_mode() { pc().text_mode(); }

void plat_port61_write(uint8_t value) { pc().port61_write(value); }
void plat_speaker_divisor(uint16_t divisor) { pc().speaker_divisor(divisor); }

void plat_set_tick_handler(tick_handler_t handler) { pc().set_tick_handler(handler); }
tick_handler_t plat_get_tick_handler() { return pc().tick_handler; }

void plat_set_break_handler(void (*handler)()) { pc().set_break_handler(handler); }

void plat_switches(bool voice, bool sound) { pc().switches(voice, sound); }

void plat_key_owner(int seat) { pc().key_owner = seat; }

void plat_trace_text(int x, int y, int colour, const char *s) {
    if (pc_observer *o = pc().observer) o->text(x, y, colour, s);
}

void plat_trace_key(int code) {
    if (pc_observer *o = pc().observer) o->key(code);
}

void plat_flush_begin() {
    if (pc_observer *o = pc().observer) o->flush_begin();
}

void plat_flush_end() {
    if (pc_observer *o = pc().observer) o->flush_end();
}
