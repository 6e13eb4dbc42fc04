// The listening aids in the page. The settings come from the page (its
// Listening button and settings, remembered there); F11 says where we are
// and Shift+F11 the last thing again while the mode is on, as in the window.
//
// For a screen reader, every text the game draws or speaks goes to the page
// as plain text, a screen at a time: the texts wait here until the game next
// waits for a key (a key read, or key tests with nothing new shown for a
// moment, or a long pause), then go as one update. A text erased
// before then (drawn again in the colour under it) is left out, a text drawn
// where another stood replaces it, and a spoken text that says what is
// drawn is told once. The answer clock's ticks while the game only polls
// are left out: they would be a number a second.
#include "platform/web/web_listening.h"

#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/common/listening.h"
#include "platform/common/pc.h"
#include "platform/platform.h"

extern "C" {
// web_lib.js
int web_listening_asked();
int web_answer_clock_asked();
void web_live(const char *text, int again);
void web_screen(const char *name);
}

namespace {

struct told_text {
    int x, y;  // where it was drawn; x < 0 for a spoken text
    std::string s;
};

std::vector<told_text> waiting;  // the texts of this screen not yet told
std::string last_update;
bool again_asked = false;  // the player asked: tell even the same text again
int request = 0;           // LISTEN_WHERE or LISTEN_AGAIN, not yet answered
int clock_asked = -1;      // an answer clock chosen in the page, from the next key read
double last_text_ms = 0;   // when the last text was drawn or spoken (the page's clock)
// Key tests this long after the last text: the screen is drawn.
constexpr double SETTLED_MS = 100;

std::string trimmed(const char *s) {
    std::string t = s;
    size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

// Letters and digits alone, lower case: "Press any key" and "press any key."
// say the same.
std::string gist(const std::string &s) {
    std::string g;
    for (char c : s)
        if (std::isalnum(uint8_t(c))) g += char(std::tolower(uint8_t(c)));
    return g;
}

// Drawn in the colour under it: every pixel of its cells is that colour.
bool erased(int x, int y, int colour, const char *s) {
    const uint8_t *frame = pc().frame;
    int w = 8 * int(std::char_traits<char>::length(s));
    for (int py = std::max(0, y); py < std::min(SCREEN_H, y + 8); py++)
        for (int px = std::max(0, x); px < std::min(SCREEN_W, x + w); px++)
            if (frame[py * SCREEN_W + px] != colour) return false;
    return true;
}

void forget_at(int x, int y) {
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [&](const told_text &t) { return t.x == x && t.y == y; }),
                  waiting.end());
}

bool only_clock(const std::string &s) {
    return !s.empty() && s.size() <= 3 && s.find_first_not_of(":0123456789") == std::string::npos;
}

void tell(bool polling) {
    if (waiting.empty()) return;
    if (polling && std::all_of(waiting.begin(), waiting.end(),
                               [](const told_text &t) { return t.x >= 0 && only_clock(t.s); })) {
        waiting.clear();
        return;
    }
    std::vector<std::string> drawn;
    for (const told_text &t : waiting)
        if (t.x >= 0) drawn.push_back(gist(t.s));
    std::string update, previous;
    for (const told_text &t : waiting) {
        std::string g = gist(t.s);
        if (g == previous) continue;  // never the same twice in a row
        if (t.x < 0 && std::find(drawn.begin(), drawn.end(), g) != drawn.end()) continue;
        previous = g;
        if (!update.empty()) update += '\n';
        update += t.s;
    }
    waiting.clear();
    if (update.empty() || (update == last_update && !again_asked)) return;
    web_live(update.c_str(), again_asked ? 1 : 0);
    last_update = update;
    again_asked = false;
}

// What the game draws and which screen it is on.
class text_watcher final : public pc_observer {
  public:
    void text(int x, int y, int colour, const char *s) override {
        std::string t = trimmed(s);
        if (t.empty() || t.find_first_not_of('_') == std::string::npos) return;
        forget_at(x, y);
        last_text_ms = emscripten_get_now();
        if (erased(x, y, colour, s)) return;
        waiting.push_back({x, y, t});
    }
    void screen(const char *name) override { web_screen(name); }
} watcher;

}  // namespace

void web_listening_start() {
    listening_set(web_listening_asked() != 0);
    answer_clock_set(web_answer_clock_asked());
    if (!pc().observer) pc().observer = &watcher;
}

bool web_listening_key(const char *key, int mods) {
    if (!plat_listening() || std::string(key) != "F11") return false;
    request = (mods & 1) ? LISTEN_AGAIN : LISTEN_WHERE;
    return true;
}

void web_listening_service() {
    if (!request) return;
    int r = request;
    request = 0;
    tell(false);  // what was shown before the answer
    again_asked = true;
    listening_request(r);
    tell(false);
    again_asked = false;
}

void web_listening_spoken(const char *text) {
    std::string t = trimmed(text);
    if (gist(t).empty()) return;
    last_text_ms = emscripten_get_now();
    waiting.push_back({-1, -1, t});
}

void web_listening_waits(web_wait_kind kind) {
    if (kind == web_wait_kind::key_read && clock_asked >= 0) {
        answer_clock_set(clock_asked);
        clock_asked = -1;
    }
    if (kind == web_wait_kind::poll && emscripten_get_now() - last_text_ms < SETTLED_MS) return;
    tell(kind == web_wait_kind::poll);
}

// ---- called by the page ---------------------------------------------------------

extern "C" {

// The Listening button: the mode on or off at once.
EMSCRIPTEN_KEEPALIVE void web_listen_set(int on) { listening_set(on != 0); }

// The answer clock chosen in the page (ms a second, 0 for none): from the
// game's next key read, so a clock that runs keeps its pace to the end.
EMSCRIPTEN_KEEPALIVE void web_answer_clock(int ms) { clock_asked = ms; }

// The page's "Where am I" and "Say again" buttons, as F11 and Shift+F11.
EMSCRIPTEN_KEEPALIVE int web_listen_ask(int again) {
    return web_listening_key("F11", again ? 1 : 0) ? 1 : 0;
}

}  // extern "C"
