// The headless driver's game streams: --record writes the stream of the run
// to a file; --play runs the game on one, its clock following the stream's,
// with no key script and no clock of its own, and writes the same trace.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/backend.h"
#include "platform/common/stream_tap.h"
#include "platform/headless/machine.h"

namespace headless_driver {

void write_record(const uint8_t *data, size_t size) {
    if (M.record && std::fwrite(data, 1, size, M.record) != size) {
        std::fprintf(stderr, "quadrel-headless: cannot write %s\n", M.record_file.c_str());
    }
}

bool stream_files_open(std::string *error) {
    if (!M.record_file.empty()) {
        M.record = std::fopen(M.record_file.c_str(), "wb");
        if (!M.record) {
            *error = "cannot write " + M.record_file;
            return false;
        }
        stream_record_to(quadrel_build_id(), "", write_record);
    }
    if (!M.play_file.empty()) {
        FILE *f = std::fopen(M.play_file.c_str(), "rb");
        if (!f) {
            *error = "cannot read " + M.play_file;
            return false;
        }
        stream_play(quadrel_build_id());
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) stream_feed(buf, n);
        std::fclose(f);
    }
    return true;
}

void stream_files_close() {
    if (M.record) std::fclose(M.record);
    M.record = nullptr;
}

}  // namespace headless_driver

using namespace headless_driver;

// The virtual clock is the stream's: the trace's times are the recording's.
void dev_follow(uint64_t ms) {
    if (ms >= M.max_ms) {
        M.now = M.max_ms;
        end_run("max-ms");
    }
    M.now = ms;
}

// The whole file was read at the start.
bool dev_stream_more() { return false; }

void dev_stream_problem(const char *text) {
    std::fprintf(stderr, "quadrel-headless: %s: %s\n", M.play_file.c_str(), text);
    trace_line("end").str("reason", "stream").write();
    finish(3, "stream");
}

void dev_stream_end(int code, const char *why) {
    write_pending_snaps();
    trace_line("end").str("reason", why).write();
    finish(code, why);
}
