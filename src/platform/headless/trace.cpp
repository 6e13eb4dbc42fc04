// The headless driver's trace: one JSON line per event (see headless.h); the
// machine tells it the texts, keys, palette and tone changes and file
// openings through trace_observer.
#include <cstdio>
#include <string>

#include "platform/headless/machine.h"

namespace headless_driver {

// Turns the game's events into JSON lines: each observer method builds one trace_line, stamped
// with the virtual time, and writes it if a trace is open. Strings pass through json_string, which
// quotes them and escapes whatever is not plain printable ASCII, so a text with a newline still
// fills one line.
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

void trace_flush() {
    if (M.trace) std::fflush(M.trace);
}

void trace_observer::text(int x, int y, int colour, const char *s) {
    trace_line("text").num("x", x).num("y", y).num("c", colour).str("s", s).write();
}

void trace_observer::key(int code) { trace_line("key").num("code", code).write(); }

void trace_observer::palette(int reg, uint8_t value) {
    trace_line("palette").num("reg", reg).num("val", value).write();
}

void trace_observer::tone(bool gate, uint16_t divisor) {
    // The gate is written as 1 or 0, unlike the true or false that flag gives.
    trace_line("tone").num("gate", gate ? 1 : 0).num("div", divisor).write();
}

void trace_observer::file_opened(const char *name, const char *mode, bool ok) {
    trace_line("open").str("name", name).str("mode", mode).flag("ok", ok).write();
}

}  // namespace headless_driver
