// The headless driver's key script: its lines parsed into items (from a file,
// or from standard input as the test program sends them), and the keys typed
// into the machine when the game looks for one and they are due.
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/common/backend.h"
#include "platform/common/dos_keys.h"
#include "platform/common/listening.h"
#include "platform/common/pc.h"
#include "platform/headless/machine.h"
#include "platform/platform.h"

namespace headless_driver {

std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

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
    // A named key gives the bytes the PC gives for it.
    if (pc_key key = pc_key_named(item); key != pc_key::other) {
        uint8_t b[2];
        size_t n = dos_key_bytes(key, pc_mods{}, 0, b);
        out->push_back(key_item(std::vector<uint8_t>(b, b + n), ahead));
        return true;
    }
    // The listening mode's keys, the window's F11 and Shift+F11: with the
    // mode off they are nothing at all.
    if (strcasecmp(item.c_str(), "Where") == 0 || strcasecmp(item.c_str(), "Again") == 0) {
        script_item it = key_item({}, ahead);
        it.listen = strcasecmp(item.c_str(), "Where") == 0 ? LISTEN_WHERE : LISTEN_AGAIN;
        out->push_back(it);
        return true;
    }
    if (pc_break_named(item)) {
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

// Puts the item at the head of the script into the machine.
void type_head() {
    script_item it = std::move(M.script.front());
    M.script.pop_front();
    if (it.listen) {
        // Caught below the game: the key's time and waits stay the next
        // key's, so the game runs as if it had never been pressed.
        listening_request(it.listen);
        M.ahead_scheduled = false;
        type_ahead();
        return;
    }
    write_pending_snaps();
    M.wait_ms = 0;
    M.ahead_scheduled = false;
    if (it.kind == script_item::BREAK) {
        pc().break_pending = true;
    } else {
        pc().keys.push(it.bytes.data(), it.bytes.size());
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

// After a key was taken: a typed-ahead key follows at once (or when its wait
// is over).
void type_ahead() {
    if (!pc().keys.empty()) return;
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
            if (!pc().keys.empty() || pc().break_pending) return feed_result::typed;
            continue;
        }
        if (!have) return feed_result::used_up;
        bool caught = M.script.front().listen != 0;
        type_head();
        if (caught && pc().keys.empty() && !pc().break_pending) continue;
        return feed_result::typed;
    }
}

}  // namespace headless_driver

using namespace headless_driver;

// ---- keyboard ------------------------------------------------------------------

bool dev_kbhit() {
    check_break();
    if (pc().keys.empty() && !M.in_flush) {
        if (feed(false) == feed_result::used_up) end_run("script");
        check_break();
    }
    if (!pc().keys.empty()) return true;
    advance_to(M.now + 1);
    check_break();
    return false;
}

uint8_t dev_getch() {
    for (;;) {
        check_break();
        if (!pc().keys.empty()) {
            uint8_t b = pc().keys.take();
            if (pc().keys.empty()) {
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
    if (!pc().keys.empty()) {
        pc().keys.clear();
        M.last_taken = M.now;
    }
}
