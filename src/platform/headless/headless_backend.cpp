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
#include "platform/common/listening.h"
#include "platform/common/pc.h"
#include "platform/common/png_out.h"
#include "platform/common/stream_tap.h"
#include "platform/headless/headless.h"
#include "platform/headless/machine.h"
#include "platform/platform.h"

namespace headless_driver {

// Holds the driver's one shared state, M, fills it from the command line and brings each run to
// its end. headless_configure resets everything, reads the options, loads the key script, opens
// the trace and the streams, and last types any keys due at the start. From then on the game's
// calls read M and write trace lines. Endings meet in finish, which exits the process, or throws
// headless_exit when the game runs in-process.
machine M;

// The trace watches the machine from the start.
trace_observer watcher;
struct watching {
    watching() { pc().observer = &watcher; }
} watching_from_start;

// ---- ends of the run ---------------------------------------------------------

void write_png(const std::string &file) {
    if (!png_write_indexed(file.c_str(), pc().frame, SCREEN_W, SCREEN_H, pc().palette)) {
        std::fprintf(stderr, "quadrel-headless: cannot write %s\n", file.c_str());
    }
}

// A snap waits in the list until type_head is about to type the next key, or the run ends, so its
// picture shows what the game drew in answer to the key before. Clearing the list keeps a file
// from being written again later.
void write_pending_snaps() {
    for (const std::string &f : M.pending_snaps) write_png(f);
    M.pending_snaps.clear();
}

[[noreturn]] void finish(int code, const char *reason) {
    M.ended = true;
    // The stream is stopped while the record file is still open: stream_files_close nulls
    // M.record, and write_record drops whatever arrives after that.
    stream_stop(code, reason);
    stream_files_close();
    if (!M.screen_file.empty()) write_png(M.screen_file);
    trace_flush();
    std::fflush(stdout);
    // The throw unwinds through the game to headless_run_game, which returns the code. M is left
    // as it is, trace file still open, until the next reset.
    if (M.in_process) throw headless_exit{code, reason};
    std::exit(code);
}

// The exit code is 0 for a used-up script and for a reached time limit alike; only the reason in
// the trace tells them apart. The end line has to come before finish, which does not return.
[[noreturn]] void end_run(const char *reason) {
    write_pending_snaps();
    trace_line("end").str("reason", reason).write();
    finish(0, reason);
}

void reset_machine() {
    // Files are closed before M is overwritten, since the assignment below would lose their
    // handles. stdout is not the driver's to close.
    if (M.trace && !M.trace_to_stdout) std::fclose(M.trace);
    stream_files_close();
    stream_alone();
    M = machine{};
    pc().reset();
    pc().observer = &watcher;
    listening_set(false);
    answer_clock_set(1000);
}

const char *USAGE =
    "usage: quadrel-headless [--seed N] [--speech] [--keys FILE|-] [--trace FILE|-]\n"
    "                        [--screen FILE.png] [--max-ms N] [--no-display] [--listen]\n"
    "                        [--answer-clock 1.5|2|none] [--record FILE]\n"
    "       quadrel-headless --play FILE [--trace FILE|-] [--screen FILE.png] [--max-ms N]\n";

// Takes a whole decimal number only: "12x" fails on the leftover x. The minus sign is refused by
// hand because strtoull would turn "-1" into 18446744073709551615.
bool parse_number(const char *s, uint64_t *v) {
    if (!s || !*s || *s == '-') return false;
    char *end = nullptr;
    *v = std::strtoull(s, &end, 10);
    return *end == 0;
}

}  // namespace headless_driver

using namespace headless_driver;

// ---- the driver's own entry points -----------------------------------------

bool headless_configure(int argc, char **argv, std::string *error) {
    // The reset clears this flag too, yet it belongs to the caller and not to the options, so it
    // is carried across.
    bool in_process = M.in_process;
    reset_machine();
    M.in_process = in_process;
    const char *keys = nullptr;
    const char *trace = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Null after the last argument, so an option that lacks its value matches no branch and
        // ends up as a bad option.
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        uint64_t n = 0;
        int clock_ms = 0;
        if (a == "--speech") {
            M.speech = true;
        } else if (a == "--listen") {
            listening_set(true);
        } else if (a == "--answer-clock" && v && answer_clock_parse(v, &clock_ms)) {
            answer_clock_set(clock_ms);
            i++;
        } else if (a == "--no-display") {
            M.no_display = true;
        } else if (a == "--seed" && parse_number(v, &n) && n <= 0xFFFFFFFFu) {
            M.have_seed = true;
            // Nothing is cut off here, as the condition has refused larger values: 4294967296
            // would otherwise become seed 0.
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
        } else if ((a == "--record" || a == "--play") && v) {
            (a == "--record" ? M.record_file : M.play_file) = v;
            i++;
        } else if (a == "--screen" && v) {
            M.screen_file = v;
            i++;
        } else {
            *error = "bad option " + a + "\n" + USAGE;
            return false;
        }
    }
    // Checked after the loop, so the order of the options does not matter.
    if (!M.play_file.empty() && (keys || M.have_seed || M.speech || !M.record_file.empty())) {
        *error =
            "--play takes the keys, the seed and speech from the stream: no --keys, --seed, "
            "--speech or --record with it";
        return false;
    }
    if (keys && std::strcmp(keys, "-") == 0) {
        // Nothing is read yet; feed fetches the lines one by one as the game asks for keys.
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
        // Line buffering lets a reader follow the file event by event. setvbuf must come before
        // the first write.
        std::setvbuf(M.trace, nullptr, _IOLBF, 0);
    }
    if (!stream_files_open(error)) return false;
    // Keys written "+KEY" at the head of the script are typed at the start.
    type_ahead();
    return true;
}

void headless_start(int argc, char **argv) {
    std::string error;
    if (!headless_configure(argc, argv, &error)) {
        std::fprintf(stderr, "quadrel-headless: %s\n", error.c_str());
        // Leaves directly, even in-process, because no run has begun that finish could end.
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

bool dev_open_display() {
    if (M.no_display) {
        std::fprintf(stderr, "quadrel-headless: no display (--no-display)\n");
        return false;
    }
    // Every pixel starts at palette index 0, whatever an earlier run drew.
    std::memset(pc().frame, 0, sizeof pc().frame);
    return true;
}

// ---- speech ------------------------------------------------------------------------

bool dev_speech_available() { return M.speech; }

// The text goes to the trace whether or not --speech was given; that option only changes what
// dev_speech_available answers.
void plat_speak(const char *text) { trace_line("speak").str("s", text).write(); }

// ---- files and process ------------------------------------------------------------

void plat_stdout(const char *text) {
    trace_line("stdout").str("s", text).write();
    // With the trace on stdout the raw text is held back, since it would break up the JSON lines;
    // the event above already carries it.
    if (!M.trace_to_stdout) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

void dev_exit(int code) {
    trace_line("exit").num("code", code).write();
    finish(code, "exit");
}
