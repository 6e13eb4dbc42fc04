// What the headless driver's files share: its options, its devices (virtual
// clock, key script, trace), the key script's progress, and the trace line.
// The PC itself (screen, keys, speaker, tick, break) is the common machine,
// pc() of platform/common/pc.h.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/common/pc.h"
#include "platform/platform.h"

namespace headless_driver {

constexpr uint64_t DEFAULT_MAX_MS = 3600000;

struct script_item {
    enum kind_t { KEY, BREAK, WAIT, SNAP } kind = KEY;
    std::vector<uint8_t> bytes;  // KEY: what DOS function 0x07 returns
    bool ahead = false;          // typed ahead (+ITEM)
    uint64_t ms = 0;             // WAIT
    std::string file;            // SNAP
    int listen = 0;              // KEY: a key of the listening mode (LISTEN_WHERE, ...)
};

struct machine {
    // options
    bool speech = false;
    bool have_seed = false;
    uint32_t seed = 0;
    uint64_t max_ms = DEFAULT_MAX_MS;
    bool no_display = false;
    std::string screen_file;
    FILE *trace = nullptr;
    bool trace_to_stdout = false;
    bool keys_from_stdin = false;
    bool keys_eof = false;
    std::string stdin_buf;  // script bytes read from standard input, not yet parsed
    int stdin_lines = 0;    // lines of it taken so far
    std::deque<script_item> script;
    bool in_process = false;
    std::string record_file;  // --record: the game stream written
    FILE *record = nullptr;
    std::string play_file;  // --play: the game stream played

    // the virtual clock, and the span of flush_keys (from the observer)
    bool in_flush = false;
    uint64_t now = 0;
    uint64_t ticks_passed = 0;

    // script progress
    uint64_t last_taken = 0;  // when the last key was taken
    uint64_t wait_ms = 0;     // waits read since then
    bool ahead_scheduled = false;
    std::vector<std::string> pending_snaps;
    bool ended = false;
};

extern machine M;

// ---- trace.cpp ----

void json_string(std::string &out, const char *s);

// One trace line is built in a string and written whole.
struct trace_line {
    std::string s;
    explicit trace_line(const char *ev) {
        s = "{\"ev\":\"";
        s += ev;
        s += "\",\"t\":";
        s += std::to_string(M.now);
    }
    trace_line &num(const char *key, long long v) {
        s += ",\"";
        s += key;
        s += "\":";
        s += std::to_string(v);
        return *this;
    }
    trace_line &str(const char *key, const char *v) {
        s += ",\"";
        s += key;
        s += "\":";
        json_string(s, v);
        return *this;
    }
    trace_line &flag(const char *key, bool v) {
        s += ",\"";
        s += key;
        s += "\":";
        s += v ? "true" : "false";
        return *this;
    }
    void write() {
        if (!M.trace) return;
        s += "}\n";
        std::fwrite(s.data(), 1, s.size(), M.trace);
    }
};

void trace_flush();

// The trace's and the key script's view of the game: texts, keys, palette
// and tone changes, file openings, and the span of flush_keys.
class trace_observer final : public pc_observer {
  public:
    void text(int x, int y, int colour, const char *s) override;
    void key(int code) override;
    void flush_begin() override { M.in_flush = true; }
    void flush_end() override { M.in_flush = false; }
    void palette(int reg, uint8_t value) override;
    void tone(bool gate, uint16_t divisor) override;
    void file_opened(const char *name, const char *mode, bool ok) override;
};

// ---- headless_backend.cpp: the ends of the run ----

void write_pending_snaps();
[[noreturn]] void finish(int code, const char *reason);
[[noreturn]] void end_run(const char *reason);

// ---- stream_files.cpp ----

// Opens the --record file (and starts the recording) or reads the --play
// file (and starts the playing); false with a message.
bool stream_files_open(std::string *error);
void stream_files_close();

// ---- key_script.cpp ----

// Reads a key script file into the machine's script; false with a message
// naming the line that is no item.
bool parse_script(FILE *f, const std::string &name, std::string *error);
// After a key was taken: a typed-ahead key follows at once (or when its wait
// is over).
void type_ahead();
// Puts the item at the head of the script into the machine.
void type_head();
// When the next key of the script is due.
uint64_t key_due();

// ---- virtual_clock.cpp ----

// Runs the clock on to target: the tick handler at every tick boundary, a
// typed-ahead key when its wait is over, the end of the run at --max-ms.
void advance_to(uint64_t target);
void check_break();

}  // namespace headless_driver
