// The PC itself, written once for every backend: the frame and the EGA's
// palette registers, port 0x61 and the speaker's timer divisor, the BIOS's
// type-ahead buffer, the break, the timer tick, and the voice and sound
// switches as the game last reported them. It implements the machine's calls
// of platform.h; a backend gives it only devices (see src/platform/README.md).
// Game code never includes this header.
#pragma once
#include <cstdint>

#include "platform/common/dos_keys.h"
#include "platform/common/tick_pacer.h"
#include "platform/platform.h"

// The palette registers as a mode switch leaves them.
constexpr uint8_t ADAPTER_PALETTE[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
// Port 0x61 as it reads at start-up: speaker gate and data bits clear.
constexpr uint8_t PORT61_AT_START = 0x30;

// What a backend's devices hear of the machine. Every call is optional: the
// machine keeps its state whether or not anything listens.
class pc_devices {
  public:
    virtual ~pc_devices() = default;
    // The real clock, in seconds, that paces the timer tick (a virtual clock
    // runs the tick itself, through pc_machine::tick).
    virtual double seconds() { return 0; }
    // The game changed the frame (plat_frame_changed) or a palette register:
    // present it inside the next wait.
    virtual void frame_changed() {}
    virtual void palette_changed() {}
    // The speaker's gate ((port 0x61 & 3) == 3) or divisor changed.
    virtual void speaker_changed(bool /*gate*/, uint16_t /*divisor*/) {}
    // Back to the text screen: the machine has reset its palette and frame;
    // the graphics display goes away.
    virtual void text_mode() {}
    // A break handler was put in place: breaks must now be noticed.
    virtual void break_handler_set() {}
    // The game's voice and sound switches (F9, F10) changed.
    virtual void switches_changed(bool /*voice*/, bool /*sound*/) {}
    // Recording or playing a game stream: a turn ended (the game's state
    // hash), the game ended.
    virtual void turn_ended(uint32_t /*turn*/, uint32_t /*hash*/) {}
    virtual void game_ended() {}
};

// Watching the game, for a test driver's trace and key log: every call
// optional. The machine calls it in the order the game acts.
class pc_observer {
  public:
    virtual ~pc_observer() = default;
    virtual void text(int /*x*/, int /*y*/, int /*colour*/, const char * /*s*/) {}
    virtual void key(int /*code*/) {}
    virtual void flush_begin() {}
    virtual void flush_end() {}
    virtual void palette(int /*reg*/, uint8_t /*value*/) {}
    virtual void tone(bool /*gate*/, uint16_t /*divisor*/) {}
    // A file the game opened or replaced (by the name and mode it asked for).
    virtual void file_opened(const char * /*name*/, const char * /*mode*/, bool /*ok*/) {}
};

// Where a backend keeps the game's saves beside the file system (the page's
// storage): the hook of files.cpp.
class pc_save_store {
  public:
    virtual ~pc_save_store() = default;
    // The game is about to open or look for a file of that name: bring the
    // stored copy in first.
    virtual void wanted(const char *name) = 0;
    // A file was written whole (name as the game asked for it): keep it.
    virtual void saved(const char *name) = 0;
};

class pc_machine {
  public:
    pc_machine() { reset(); }

    uint8_t frame[SCREEN_W * SCREEN_H];
    uint8_t palette[16];
    uint8_t port61 = PORT61_AT_START;
    uint16_t divisor = 0;
    dos_key_buffer keys;
    bool break_pending = false;
    void (*break_handler)() = nullptr;
    tick_handler_t tick_handler = nullptr;
    tick_pacer ticks;
    bool voice_switch = false;
    bool sound_switch = false;
    // Whose key the game takes now (plat_key_owner).
    int key_owner = 0;

    pc_devices *devices = nullptr;
    pc_observer *observer = nullptr;
    pc_save_store *saves = nullptr;
    // The stream tap's (stream_tap.h) while it records or plays: a tick or
    // the break is about to run its handler (false: not now, the stream
    // runs them); whether a game stream is being played.
    bool (*stream_tick)() = nullptr;
    bool (*stream_break)() = nullptr;
    bool stream_playing = false;

    // The speaker sounds while both gate bits of port 0x61 are set.
    bool speaker_gate() const { return (port61 & 3) == 3; }
    // Runs the break handler when a break is pending (it does not return).
    void check_break();
    // A real clock: the ticks due by now (see tick_pacer).
    void run_ticks(double now);
    // A virtual clock: one tick now (tick k falls at tick_ms(k)).
    void tick();
    // Power-on state: black frame, the adapter's palette, port 0x61 as at
    // start, no keys, handlers or break. The devices, observer, save store
    // and the stream tap's hooks stay.
    void reset();

    // The machine's side of platform.h.
    void set_palette(int reg, uint8_t value);
    void port61_write(uint8_t value);
    void speaker_divisor(uint16_t value);
    void set_tick_handler(tick_handler_t handler);
    void set_break_handler(void (*handler)());
    void text_mode();
    void switches(bool voice, bool sound);

  private:
    void speaker_written();
    bool told_gate_ = false;
    uint16_t told_divisor_ = 0;
};

// The one machine of the program.
pc_machine &pc();

// A backend puts its devices in place before the game starts: from a static
// object of the file holding its display (as the three backends here do), or
// from its main.
struct pc_devices_installer {
    explicit pc_devices_installer(pc_devices *devices) { pc().devices = devices; }
};
