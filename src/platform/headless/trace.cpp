// The headless driver's trace: one JSON line per event (see headless.h), and
// the speaker's tone whenever its gate or divisor changes.
#include <cstdio>
#include <string>

#include "platform/headless/machine.h"

namespace headless_driver {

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

void trace_tone() {
    int gate = (M.port61 & 3) == 3 ? 1 : 0;
    if (gate == M.traced_gate && M.divisor == M.traced_divisor) return;
    M.traced_gate = gate;
    M.traced_divisor = M.divisor;
    trace_line("tone").num("gate", gate).num("div", M.divisor).write();
}

}  // namespace headless_driver

using namespace headless_driver;

// ---- trace hooks, files and process ---------------------------------------------

void plat_trace_text(int x, int y, int colour, const char *s) {
    trace_line("text").num("x", x).num("y", y).num("c", colour).str("s", s).write();
}

void plat_trace_key(int code) { trace_line("key").num("code", code).write(); }

void backend_trace_open(const char *name, const char *mode, bool ok) {
    trace_line("open").str("name", name).str("mode", mode).flag("ok", ok).write();
}
