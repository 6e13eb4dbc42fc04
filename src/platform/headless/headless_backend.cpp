// The headless backend: the same game with no window and no audio, on a
// virtual clock, driven by a key script and recording what it does in a
// trace. See headless.h for the options, the script and the trace.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/common/backend.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/common/png_out.h"

namespace {

// The palette registers as a mode switch leaves them.
constexpr uint8_t ADAPTER_PALETTE[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
// Port 0x61 as it reads at start-up: speaker gate and data bits clear.
constexpr uint8_t PORT61_AT_START = 0x30;
constexpr uint64_t DEFAULT_MAX_MS = 3600000;
// One timer tick is 65536 / 1193182 s: tick k falls at k * TICK_NUM / TICK_DEN ms.
constexpr uint64_t TICK_NUM = 65536000;
constexpr uint64_t TICK_DEN = 1193182;

struct script_item {
    enum kind_t { KEY, BREAK, WAIT, SNAP } kind = KEY;
    std::vector<uint8_t> bytes;  // KEY: what DOS function 0x07 returns
    bool ahead = false;          // typed ahead (+ITEM)
    uint64_t ms = 0;             // WAIT
    std::string file;            // SNAP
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

    // the machine
    uint8_t frame[SCREEN_W * SCREEN_H] = {};
    uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};  // as above
    std::deque<uint8_t> typeahead;
    bool in_flush = false;
    bool break_pending = false;
    void (*break_handler)() = nullptr;
    uint8_t port61 = PORT61_AT_START;
    uint16_t divisor = 0;
    int traced_gate = 0;
    uint16_t traced_divisor = 0;
    tick_handler_t tick = nullptr;
    uint64_t now = 0;
    uint64_t ticks_passed = 0;

    // script progress
    uint64_t last_taken = 0;  // when the last key was taken
    uint64_t wait_ms = 0;     // waits read since then
    bool ahead_scheduled = false;
    std::vector<std::string> pending_snaps;
    bool ended = false;
};

machine M;

// ---- trace -----------------------------------------------------------------

void json_string(std::string &out, const char *s) {
    out += '"';
    for (; *s; s++) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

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

void trace_flush() {
    if (M.trace) std::fflush(M.trace);
}

void trace_tone() {
    int gate = (M.port61 & 3) == 3 ? 1 : 0;
    if (gate == M.traced_gate && M.divisor == M.traced_divisor) return;
    M.traced_gate = gate;
    M.traced_divisor = M.divisor;
    trace_line("tone").num("gate", gate).num("div", M.divisor).write();
}

// ---- ends of the run ---------------------------------------------------------

void write_png(const std::string &file) {
    if (!png_write_indexed(file.c_str(), M.frame, SCREEN_W, SCREEN_H, M.palette)) {
        std::fprintf(stderr, "quadrel-headless: cannot write %s\n", file.c_str());
    }
}

void write_pending_snaps() {
    for (const std::string &f : M.pending_snaps) write_png(f);
    M.pending_snaps.clear();
}

[[noreturn]] void finish(int code, const char *reason) {
    M.ended = true;
    if (!M.screen_file.empty()) write_png(M.screen_file);
    trace_flush();
    std::fflush(stdout);
    if (M.in_process) throw headless_exit{code, reason};
    std::exit(code);
}

[[noreturn]] void end_run(const char *reason) {
    write_pending_snaps();
    trace_line("end").str("reason", reason).write();
    finish(0, reason);
}

// ---- key script --------------------------------------------------------------

std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

bool same_word(const std::string &a, const char *b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

struct named_key {
    const char *name;
    uint8_t first, second;  // second is used when first is 0
};

constexpr named_key NAMED_KEYS[] = {
    {"Enter", 13, 0},   {"Esc", 27, 0},    {"Backspace", 8, 0}, {"Space", 32, 0},
    {"Tab", 9, 0},      {"F1", 0, 0x3B},   {"F2", 0, 0x3C},     {"F3", 0, 0x3D},
    {"F4", 0, 0x3E},    {"F5", 0, 0x3F},   {"F6", 0, 0x40},     {"F7", 0, 0x41},
    {"F8", 0, 0x42},    {"F9", 0, 0x43},   {"F10", 0, 0x44},    {"Left", 0, 0x4B},
    {"Right", 0, 0x4D}, {"Up", 0, 0x48},   {"Down", 0, 0x50},   {"Home", 0, 0x47},
    {"End", 0, 0x4F},   {"PgUp", 0, 0x49}, {"PgDn", 0, 0x51},   {"Ins", 0, 0x52},
    {"Del", 0, 0x53},   {"Escape", 27, 0}, {"Return", 13, 0},
};

script_item key_item(std::vector<uint8_t> bytes, bool ahead) {
    script_item it;
    it.kind = script_item::KEY;
    it.bytes = std::move(bytes);
    it.ahead = ahead;
    return it;
}

// Parses one line of the script into items; false with a message when the
// line is no item.
bool parse_line(const std::string &raw, std::vector<script_item> *out, std::string *error) {
    if (raw.find('\0') != std::string::npos) {
        *error = "a zero byte";
        return false;
    }
    std::string line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    std::string body = first == std::string::npos ? "" : line.substr(first);
    // "type" takes the rest of the line literally, comments included.
    bool ahead = body.compare(0, 6, "+type ") == 0;
    if (ahead || body.compare(0, 5, "type ") == 0) {
        std::string text = body.substr(ahead ? 6 : 5);
        if (text.empty()) {
            *error = "\"type\" needs a text";
            return false;
        }
        for (char c : text) out->push_back(key_item({static_cast<uint8_t>(c)}, ahead));
        return true;
    }
    ahead = false;
    // Comments: the whole line after a leading '#', or from a '#' after a blank.
    if (!body.empty() && body[0] == '#') return true;
    for (size_t i = 1; i < body.size(); i++) {
        if (body[i] == '#' && (body[i - 1] == ' ' || body[i - 1] == '\t')) {
            body.resize(i);
            break;
        }
    }
    std::string item = trim(body);
    if (item.empty()) return true;
    if (item.size() > 1 && item[0] == '+') {
        ahead = true;
        item = item.substr(1);
    }
    if (item.size() == 1) {
        unsigned char c = static_cast<unsigned char>(item[0]);
        if (c < 0x20 || c > 0x7E) {
            *error = "not a printable character";
            return false;
        }
        out->push_back(key_item({c}, ahead));
        return true;
    }
    for (const named_key &k : NAMED_KEYS) {
        if (same_word(item, k.name)) {
            if (k.first != 0) {
                out->push_back(key_item({k.first}, ahead));
            } else {
                out->push_back(key_item({0, k.second}, ahead));
            }
            return true;
        }
    }
    if (same_word(item, "Ctrl-C") || same_word(item, "Ctrl-Break")) {
        script_item it;
        it.kind = script_item::BREAK;
        it.ahead = ahead;
        out->push_back(it);
        return true;
    }
    std::string word = item.substr(0, item.find_first_of(" \t"));
    std::string arg = trim(item.substr(word.size()));
    if (!ahead && word == "wait") {
        char *end = nullptr;
        unsigned long long ms = std::strtoull(arg.c_str(), &end, 10);
        if (arg.empty() || *end != 0 || arg[0] == '-') {
            *error = "\"wait\" needs a number of ms";
            return false;
        }
        script_item it;
        it.kind = script_item::WAIT;
        it.ms = ms;
        out->push_back(it);
        return true;
    }
    if (!ahead && word == "snap") {
        if (arg.empty()) {
            *error = "\"snap\" needs a file name";
            return false;
        }
        script_item it;
        it.kind = script_item::SNAP;
        it.file = arg;
        out->push_back(it);
        return true;
    }
    *error = "unknown item \"" + item + "\"";
    return false;
}

// The next line of a script file, its newline included (the last line may
// lack one); zero bytes are kept, for parse_line to refuse. False at the end.
bool read_script_line(FILE *f, std::string *line) {
    line->clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        line->push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line->empty();
}

bool parse_script(FILE *f, const std::string &name, std::string *error) {
    int number = 0;
    std::string line;
    while (read_script_line(f, &line)) {
        number++;
        std::vector<script_item> items;
        std::string why;
        if (!parse_line(line, &items, &why)) {
            *error = name + " line " + std::to_string(number) + ": " + why;
            return false;
        }
        for (script_item &it : items) M.script.push_back(std::move(it));
    }
    return true;
}

// An interactive script is read from standard input through a buffer of our
// own, so that what the test program has already sent can be seen without
// blocking.

// Reads more of standard input into the buffer: blocking waits for it, else
// only what is there now. False when nothing came (at the end of input too).
bool stdin_fill(bool blocking) {
    if (M.keys_eof) return false;
    if (!blocking) {
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return false;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            M.keys_eof = true;
            return false;
        }
        M.stdin_buf.append(buf, static_cast<size_t>(n));
        return true;
    }
}

// The next whole line of the buffer (at the end of input, the rest of it).
bool stdin_take_line(std::string *line) {
    size_t nl = M.stdin_buf.find('\n');
    if (nl == std::string::npos && (!M.keys_eof || M.stdin_buf.empty())) return false;
    size_t n = nl == std::string::npos ? M.stdin_buf.size() : nl + 1;
    *line = M.stdin_buf.substr(0, n);
    M.stdin_buf.erase(0, n);
    return true;
}

void add_stdin_line(const std::string &line) {
    std::vector<script_item> items;
    std::string why;
    M.stdin_lines++;
    if (!parse_line(line, &items, &why)) {
        std::fprintf(stderr, "quadrel-headless: keys: line %d: %s (ignored)\n", M.stdin_lines,
                     why.c_str());
        return;
    }
    for (script_item &it : items) M.script.push_back(std::move(it));
}

// Reads one more line of an interactive script, announcing it with an idle
// event; false at the end of input.
bool read_stdin_line() {
    if (M.keys_eof && M.stdin_buf.empty()) return false;
    trace_line("idle").write();
    trace_flush();
    std::string line;
    while (!stdin_take_line(&line)) {
        if (M.keys_eof) return false;
        stdin_fill(true);
    }
    add_stdin_line(line);
    return true;
}

// After a key was taken: the typed-ahead lines ("+KEY") that the test program
// sent together with it are read at once, without an idle event, so that they
// can meet a flush or a pause as in a script file.
void read_ahead_stdin_lines() {
    if (!M.keys_from_stdin || !M.script.empty()) return;
    stdin_fill(false);
    for (;;) {
        size_t a = M.stdin_buf.find_first_not_of(" \t");
        if (a == std::string::npos || M.stdin_buf[a] != '+') return;
        std::string line;
        if (!stdin_take_line(&line)) return;
        add_stdin_line(line);
    }
}

void check_break();

// Puts the item at the head of the script into the machine.
void type_head() {
    script_item it = std::move(M.script.front());
    M.script.pop_front();
    write_pending_snaps();
    M.wait_ms = 0;
    M.ahead_scheduled = false;
    if (it.kind == script_item::BREAK) {
        M.break_pending = true;
    } else {
        for (uint8_t b : it.bytes) M.typeahead.push_back(b);
    }
}

// Takes the waits and snaps at the head of the script. False when the script
// holds no key (for now, in interactive mode).
bool reach_next_key() {
    for (;;) {
        if (M.script.empty()) return false;
        script_item &it = M.script.front();
        if (it.kind == script_item::WAIT) {
            M.wait_ms = it.ms > UINT64_MAX - M.wait_ms ? UINT64_MAX : M.wait_ms + it.ms;
            M.script.pop_front();
        } else if (it.kind == script_item::SNAP) {
            M.pending_snaps.push_back(it.file);
            M.script.pop_front();
        } else {
            return true;
        }
    }
}

uint64_t key_due() {
    // A wait past the end of the clock never comes (no wrap-around).
    return M.wait_ms > UINT64_MAX - M.last_taken ? UINT64_MAX : M.last_taken + M.wait_ms;
}

void advance_to(uint64_t target);

// After a key was taken: a typed-ahead key follows at once (or when its wait
// is over).
void type_ahead() {
    if (!M.typeahead.empty()) return;
    if (!reach_next_key() || !M.script.front().ahead) return;
    if (M.now >= key_due()) {
        type_head();
    } else {
        M.ahead_scheduled = true;
    }
}

enum class feed_result { typed, not_yet, used_up };

// The game looks for a key and the buffer is empty: the next scripted key is
// typed now if it is due. waiting: the game blocks (plat_getch), so the clock
// runs on to the key's time.
feed_result feed(bool waiting) {
    for (;;) {
        bool have = reach_next_key();
        if (!have && M.now >= key_due() && M.keys_from_stdin && read_stdin_line()) continue;
        if (M.now < key_due()) {
            if (!waiting) return feed_result::not_yet;
            advance_to(key_due());
            // A typed-ahead key may have come in on the way.
            if (!M.typeahead.empty() || M.break_pending) return feed_result::typed;
            continue;
        }
        if (!have) return feed_result::used_up;
        type_head();
        return feed_result::typed;
    }
}

// ---- virtual clock -----------------------------------------------------------

uint64_t tick_time(uint64_t k) { return (k * TICK_NUM + TICK_DEN - 1) / TICK_DEN; }

// Runs the clock on to target: the tick handler at every tick boundary, a
// typed-ahead key when its wait is over, the end of the run at --max-ms.
void advance_to(uint64_t target) {
    while (M.now < target) {
        uint64_t next = target;
        uint64_t tick_at = tick_time(M.ticks_passed + 1);
        if (tick_at < next) next = tick_at;
        if (M.ahead_scheduled && key_due() < next) next = key_due();
        if (next >= M.max_ms) {
            M.now = M.max_ms;
            end_run("max-ms");
        }
        M.now = next;
        if (M.now == tick_at) {
            M.ticks_passed++;
            if (M.tick) M.tick();
        }
        if (M.ahead_scheduled && M.now >= key_due()) {
            type_head();
            check_break();
        }
    }
}

void check_break() {
    if (M.break_pending && M.break_handler) {
        M.break_pending = false;
        M.break_handler();
    }
}

void reset_machine() {
    if (M.trace && !M.trace_to_stdout) std::fclose(M.trace);
    M = machine{};
}

const char *USAGE =
    "usage: quadrel-headless [--seed N] [--speech] [--keys FILE|-] [--trace FILE|-]\n"
    "                        [--screen FILE.png] [--max-ms N] [--no-display]\n";

bool parse_number(const char *s, uint64_t *v) {
    if (!s || !*s || *s == '-') return false;
    char *end = nullptr;
    *v = std::strtoull(s, &end, 10);
    return *end == 0;
}

}  // namespace

// ---- the driver's own entry points -----------------------------------------

bool headless_configure(int argc, char **argv, std::string *error) {
    bool in_process = M.in_process;
    reset_machine();
    M.in_process = in_process;
    const char *keys = nullptr;
    const char *trace = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        uint64_t n = 0;
        if (a == "--speech") {
            M.speech = true;
        } else if (a == "--no-display") {
            M.no_display = true;
        } else if (a == "--seed" && parse_number(v, &n) && n <= 0xFFFFFFFFu) {
            M.have_seed = true;
            M.seed = static_cast<uint32_t>(n);
            i++;
        } else if (a == "--max-ms" && parse_number(v, &n)) {
            M.max_ms = n;
            i++;
        } else if (a == "--keys" && v) {
            keys = v;
            i++;
        } else if (a == "--trace" && v) {
            trace = v;
            i++;
        } else if (a == "--screen" && v) {
            M.screen_file = v;
            i++;
        } else {
            *error = "bad option " + a + "\n" + USAGE;
            return false;
        }
    }
    if (keys && std::strcmp(keys, "-") == 0) {
        M.keys_from_stdin = true;
    } else if (keys) {
        FILE *f = std::fopen(keys, "r");
        if (!f) {
            *error = std::string("cannot read ") + keys;
            return false;
        }
        bool ok = parse_script(f, keys, error);
        std::fclose(f);
        if (!ok) return false;
    }
    if (trace && std::strcmp(trace, "-") == 0) {
        M.trace = stdout;
        M.trace_to_stdout = true;
    } else if (trace) {
        M.trace = std::fopen(trace, "w");
        if (!M.trace) {
            *error = std::string("cannot write ") + trace;
            return false;
        }
        std::setvbuf(M.trace, nullptr, _IOLBF, 0);
    }
    // Keys written "+KEY" at the head of the script are typed at the start.
    type_ahead();
    return true;
}

void headless_start(int argc, char **argv) {
    std::string error;
    if (!headless_configure(argc, argv, &error)) {
        std::fprintf(stderr, "quadrel-headless: %s\n", error.c_str());
        std::exit(2);
    }
}

void headless_reset() {
    bool in_process = M.in_process;
    reset_machine();
    M.in_process = in_process;
}

void headless_set_in_process(bool on) { M.in_process = on; }

uint64_t headless_now() { return M.now; }

// ---- display -----------------------------------------------------------------

bool plat_open_display() {
    if (M.no_display) {
        std::fprintf(stderr, "quadrel-headless: no display (--no-display)\n");
        return false;
    }
    std::memset(M.frame, 0, sizeof M.frame);
    return true;
}

uint8_t *plat_frame() { return M.frame; }

void plat_frame_changed() {}

void plat_set_palette(int reg, uint8_t value) {
    reg &= 15;
    value &= 63;
    M.palette[reg] = value;
    trace_line("palette").num("reg", reg).num("val", value).write();
}

uint8_t plat_get_palette(int reg) { return M.palette[reg & 15]; }

void plat_text_mode() {
    std::memset(M.frame, 0, sizeof M.frame);
    std::memcpy(M.palette, ADAPTER_PALETTE, 16);
}

// ---- keyboard ------------------------------------------------------------------

bool plat_kbhit() {
    check_break();
    if (M.typeahead.empty() && !M.in_flush) {
        if (feed(false) == feed_result::used_up) end_run("script");
        check_break();
    }
    if (!M.typeahead.empty()) return true;
    advance_to(M.now + 1);
    check_break();
    return false;
}

uint8_t plat_getch() {
    for (;;) {
        check_break();
        if (!M.typeahead.empty()) {
            uint8_t b = M.typeahead.front();
            M.typeahead.pop_front();
            if (M.typeahead.empty()) {
                M.last_taken = M.now;
                read_ahead_stdin_lines();
                type_ahead();
            }
            return b;
        }
        if (feed(true) == feed_result::used_up) end_run("script");
    }
}

void plat_clear_typeahead() {
    if (!M.typeahead.empty()) {
        M.typeahead.clear();
        M.last_taken = M.now;
    }
}

void plat_flush_begin() { M.in_flush = true; }
void plat_flush_end() { M.in_flush = false; }

void plat_set_break_handler(void (*handler)()) { M.break_handler = handler; }

// ---- speaker and tick ------------------------------------------------------------

uint8_t plat_port61_read() { return M.port61; }

void plat_port61_write(uint8_t value) {
    M.port61 = value;
    trace_tone();
}

void plat_speaker_divisor(uint16_t divisor) {
    M.divisor = divisor;
    trace_tone();
}

void plat_set_tick_handler(tick_handler_t handler) { M.tick = handler; }
tick_handler_t plat_get_tick_handler() { return M.tick; }

// ---- time ------------------------------------------------------------------------

void plat_delay(unsigned ms) {
    check_break();
    advance_to(M.now + ms);
    check_break();
}

int32_t plat_time() { return HEADLESS_EPOCH + static_cast<int32_t>(M.now / 1000); }
uint64_t plat_millis() { return M.now; }

bool plat_seed_override(uint32_t *seed) {
    if (M.have_seed) *seed = M.seed;
    return M.have_seed;
}

// ---- speech ------------------------------------------------------------------------

bool plat_speech_available() { return M.speech; }

void plat_speak(const char *text) { trace_line("speak").str("s", text).write(); }

// ---- trace hooks, files and process ---------------------------------------------

void plat_trace_text(int x, int y, int colour, const char *s) {
    trace_line("text").num("x", x).num("y", y).num("c", colour).str("s", s).write();
}

void plat_trace_key(int code) { trace_line("key").num("code", code).write(); }

void backend_trace_open(const char *name, const char *mode, bool ok) {
    trace_line("open").str("name", name).str("mode", mode).flag("ok", ok).write();
}

void plat_stdout(const char *text) {
    trace_line("stdout").str("s", text).write();
    if (!M.trace_to_stdout) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

void plat_exit(int code) {
    trace_line("exit").num("code", code).write();
    finish(code, "exit");
}
