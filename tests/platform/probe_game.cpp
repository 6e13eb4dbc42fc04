// A stand-in for the game, for testing the headless driver as a process: it
// follows the commands of probe.txt in the current directory, one a line
// (see the table in run_command), and reports through plat_stdout.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// Never set back to zero, so a script that turns ticks off and on again carries on from the old
// count.
int ticks = 0;

// Adds the newline itself, so each report is one line of output.
void say(const std::string &s) { plat_stdout((s + "\n").c_str()); }

// Installed by the "break" command. The time is reported first and the port written before
// plat_exit, so both show in the output ahead of exit code 5.
void on_break() {
    say("break " + std::to_string(plat_millis()));
    plat_port61_write(0x30);
    plat_exit(5);
}

// Sends the running count as the divisor, which numbers the ticks: the first writes 1, the second
// 2. The cast wraps to 0 after 65535.
void on_tick() { plat_speaker_divisor(static_cast<uint16_t>(++ticks)); }

// The rest of the line after n blank-separated words.
std::string rest(const std::string &line, int n) {
    // With n = 4, "text 3 4 7 Hi there" gives "Hi there": i steps just past one blank in each
    // round. Two blanks in a row count as an empty word between them, and a line with fewer than n
    // blanks gives "".
    size_t i = 0;
    for (int k = 0; k < n; k++) {
        i = line.find(' ', i);
        if (i == std::string::npos) return "";
        i++;
    }
    return line.substr(i);
}

// Returns true when game_main should return *result.
bool run_command(const std::string &line, int *result) {
    // Numbers that are missing, or that follow a word which is not a number, stay 0. The 31 in the
    // format leaves room for the closing null in cmd.
    char cmd[32] = {};
    int a = 0, b = 0, c = 0;
    std::sscanf(line.c_str(), "%31s %d %d %d", cmd, &a, &b, &c);
    std::string w = cmd;
    if (w == "break")
        plat_set_break_handler(on_break);
    else if (w == "kbhit")
        say("kbhit " + std::to_string(plat_kbhit()));
    else if (w == "getch")
        say("getch " + std::to_string(plat_getch()));
    else if (w == "poll") {
        // Spins on the key test alone and leaves the key unread, so a later getch still gets it.
        while (!plat_kbhit()) {
        }
        say("poll " + std::to_string(plat_millis()));
    } else if (w == "flush") {
        // The keys are drained between the begin and end calls, each one reported as it is taken.
        plat_flush_begin();
        while (plat_kbhit()) say("flushed " + std::to_string(plat_getch()));
        plat_flush_end();
    } else if (w == "clear")
        plat_clear_typeahead();
    else if (w == "delay")
        plat_delay(static_cast<unsigned>(a));
    else if (w == "tick")
        plat_set_tick_handler(on_tick);
    else if (w == "untick")
        plat_set_tick_handler(nullptr);
    else if (w == "text")
        plat_trace_text(a, b, c, rest(line, 4).c_str());
    else if (w == "key")
        plat_trace_key(a);
    else if (w == "gate")
        plat_port61_write(static_cast<uint8_t>(a));
    else if (w == "div")
        plat_speaker_divisor(static_cast<uint16_t>(a));
    else if (w == "pal")
        plat_set_palette(a, static_cast<uint8_t>(b));
    else if (w == "speak")
        plat_speak(rest(line, 1).c_str());
    else if (w == "say")
        say(rest(line, 1));
    else if (w == "pixel") {
        // The arguments are column, row, colour: "pixel 2 3 4" writes 4 at 3 * SCREEN_W + 2. They
        // are used as given, so the script must name a point inside the frame.
        plat_frame()[b * SCREEN_W + a] = static_cast<uint8_t>(c);
        plat_frame_changed();
    } else if (w == "display")
        say("display " + std::to_string(plat_open_display()));
    else if (w == "textmode")
        plat_text_mode();
    else if (w == "open") {
        // Expects a name and a mode: "open hof.dat rb" splits into "hof.dat" and "rb". The mode
        // has to be copied out before resize cuts the name at the blank.
        std::string name = rest(line, 1);
        std::string mode = name.substr(name.find(' ') + 1);
        name.resize(name.find(' '));
        FILE *f = plat_fopen(name.c_str(), mode.c_str());
        say("open " + std::to_string(f != nullptr));
        if (f) std::fclose(f);
    } else if (w == "time") {
        say("time " + std::to_string(plat_time()) + " " + std::to_string(plat_millis()));
    } else if (w == "seed") {
        uint32_t s = 0;
        bool have = plat_seed_override(&s);
        say("seed " + std::to_string(have) + " " + std::to_string(s));
    } else if (w == "speech")
        say("speech " + std::to_string(plat_speech_available()));
    else if (w == "exit")
        plat_exit(a);
    else if (w == "return") {
        *result = a;
        // Just this command ends the script by returning; plat_exit goes through the platform
        // instead.
        return true;
    }
    // An unknown word also lands here and is passed over without a report.
    return false;
}

}  // namespace

int game_main() {
    FILE *f = std::fopen("probe.txt", "r");
    // 99 tells a missing script apart from one that ran to its end, which returns 0.
    if (!f) return 99;
    // fgets takes at most 511 characters at a time, so a longer line would arrive as two commands.
    char buf[512];
    int result = 0;
    while (std::fgets(buf, sizeof buf, f)) {
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        if (run_command(line, &result)) break;
    }
    std::fclose(f);
    return result;
}
