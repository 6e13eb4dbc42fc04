// The stream tap: the seam's inputs of platform.h (seam_inputs.h), each
// answered by the devices (alone), by the devices and written down
// (recording), or by the stream (playing). Playing, a wait takes the timer
// ticks and breaks the stream holds until the record of its own end, so a
// tick runs at exactly the point of the game it ran at on the recording
// machine; every other read takes the next record, which must be its own.
#include "platform/common/stream_tap.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/common/backend.h"
#include "platform/common/listening.h"
#include "platform/common/pc.h"
#include "platform/common/stream_bytes.h"
#include "platform/platform.h"

namespace {

// The role decides where each plat_ call gets its answer. It changes only in stream_record_to,
// stream_play and stream_alone, and each of them sets it before calling hook(), which copies it
// into pc().stream_playing.
enum class role_t { alone, recording, playing };
role_t role = role_t::alone;

// recording
stream_writer writer;
stream_sink sink = nullptr;
// Clock of the last hand-over in ms. It moves on even when the writer turned out to be empty.
uint64_t last_flush = 0;
// Set once the end record is written, so that stream_stop followed by plat_exit, or stream_stop
// called twice, puts only one end in the stream.
bool ended = false;

// playing
stream_reader reader;
std::string wanted_build;
bool header_read = false;
// The last handler seen in pc().tick_handler. It is kept when the game takes its handler away, so
// a tick the stream still holds after that runs the earlier one.
tick_handler_t last_handler = nullptr;
uint64_t last_tick_at = 0;
int ticks_at_once = 0;

uint32_t turns = 0;

bool recording() { return role == role_t::recording; }
bool playing() { return role == role_t::playing; }

// The record about to be written carries the devices' clock.
void stamp() { writer.clock(dev_millis()); }

// Callers go on as if the checked condition held, so this must not return: run_tick, for one,
// calls last_handler right after its null check.
[[noreturn]] void problem(const std::string &text) { dev_stream_problem(text.c_str()); }

std::string at_ms(uint64_t ms) { return " (at " + std::to_string(ms) + " ms)"; }

// The build is compared only once the header is whole; need_more and bad go back to fetch
// unchanged. An empty wanted_build accepts any build.
stream_reader::result read_header() {
    std::string build, set;
    stream_reader::result r = reader.header(&build, &set);
    if (r == stream_reader::ok && !wanted_build.empty() && build != wanted_build)
        problem("the game stream comes from another build of the game (" + build + "; this is " +
                wanted_build + ")");
    return r;
}

// The next record, waiting for its bytes.
void fetch(stream_record *r) {
    // Each pass asks the reader once. A whole header yields no record yet, so the loop goes round
    // again for the first one; need_more asks the device for bytes and then tries the same read
    // again.
    for (;;) {
        stream_reader::result res = header_read ? reader.next(r) : read_header();
        if (res == stream_reader::ok) {
            if (header_read) return;
            header_read = true;
            continue;
        }
        if (res == stream_reader::bad) problem("the game stream is damaged: " + reader.error());
        // False means that no more bytes will come, so a stream that stops halfway is reported
        // here instead of being waited on for ever.
        if (!dev_stream_more())
            problem(header_read ? "the game stream ends before the game does"
                                : "the game stream is cut short in its header");
    }
}

void run_tick(const stream_record &r) {
    if (pc().tick_handler) last_handler = pc().tick_handler;
    if (!last_handler)
        problem("the game stream has a timer tick before the game set one" + at_ms(r.at));
    // A real clock runs a few late ticks at once; never more.
    ticks_at_once = r.at == last_tick_at ? ticks_at_once + 1 : 0;
    last_tick_at = r.at;
    // The count starts at 0 for the first tick of a new millisecond. With ticks all at 500 ms, the
    // 17th brings it to 16 and still runs; the 18th makes it 17 and stops the playing.
    if (ticks_at_once > 16) problem("the game stream has ticks that never end" + at_ms(r.at));
    last_handler();
}

// The record of the input the game reads now. Inside a wait the ticks and
// breaks before it run first.
stream_record take(uint8_t want, bool in_wait) {
    for (;;) {
        stream_record r;
        fetch(&r);
        // The devices' clock is moved to the record's time before the tag is looked at, so a tick
        // or break handler run below already sees the time it had on the recording machine.
        dev_follow(r.at);
        if (r.tag == want) return r;
        // Outside a wait a tick is not skipped but falls through to the mismatch below: the game
        // is then not where the recording was.
        if (in_wait && r.tag == stream_tag::tick) {
            run_tick(r);
            continue;
        }
        // The pending flag is cleared first because nothing after the handler's call is reached.
        // With no handler set, a break record counts as a mismatch.
        if (in_wait && r.tag == stream_tag::brk && pc().break_handler) {
            pc().break_pending = false;
            pc().break_handler();  // never returns
        }
        // Any reason but "exit" means that the recording was stopped from outside the game, which
        // can happen at any read, so it is not reported as a mismatch.
        if (r.tag == stream_tag::end && r.name != "exit")
            dev_stream_end(int(uint32_t(r.value)), r.name.c_str());
        problem(std::string("the game stream does not fit this game: where the game reads ") +
                stream_tag_words(want) + ", it holds " + stream_tag_words(r.tag) + at_ms(r.at));
    }
}

// The machine's hooks (pc().stream_tick, stream_break): recorded, or not
// run at all while playing, when only the stream's run.
bool tick_hook() {
    if (playing()) return false;
    stamp();
    writer.put(stream_tag::tick);
    return true;
}

bool break_hook() {
    if (playing()) return false;
    stamp();
    writer.put(stream_tag::brk);
    // Flushed without the 50 ms limit: the break handler does not come back to the wait, so the
    // flush at the end of that wait is never reached.
    stream_flush();
    return true;
}

void hook(bool on) {
    pc().stream_tick = on ? tick_hook : nullptr;
    pc().stream_break = on ? break_hook : nullptr;
    pc().stream_playing = playing();
}

void wrote_wait() {
    if (recording()) stream_flush(true);
}

// Common path of the yes/no inputs. Playing, the device is not called at all. in_wait has two
// effects: playing, ticks and breaks may run before the answer; recording, a flush follows if one
// is due.
template <typename F>
bool yes_no(uint8_t tag, bool in_wait, F device) {
    if (playing()) return take(tag, in_wait).value != 0;
    bool v = device();
    if (recording()) {
        stamp();
        writer.put_byte(tag, v ? 1 : 0);
        if (in_wait) wrote_wait();
    }
    return v;
}

}  // namespace

// ---- the backends' side -------------------------------------------------------

void stream_record_to(const std::string &build, const std::string &set, stream_sink to) {
    role = role_t::recording;
    // A fresh writer drops whatever an earlier recording had not handed over. The header goes in
    // at once but reaches the sink only with the first flush.
    writer = stream_writer{};
    writer.header(build, set);
    sink = to;
    ended = false;
    turns = 0;
    last_flush = 0;
    hook(true);
}

void stream_flush(bool due_only) {
    if (!recording() || !sink) return;
    uint64_t now = dev_millis();
    // With the last hand-over at 1000 ms, a due_only call at 1049 ms leaves the bytes in the
    // writer and one at 1050 ms hands them over. This keeps a game that polls the keyboard from
    // calling the sink on every test.
    if (due_only && now - last_flush < 50) return;
    last_flush = now;
    if (writer.empty()) return;
    std::vector<uint8_t> bytes = writer.take();
    if (!bytes.empty()) sink(bytes.data(), bytes.size());
}

void stream_stop(int code, const char *why) {
    if (!recording() || ended) return;
    ended = true;
    stamp();
    writer.put_end(code, why);
    stream_flush();
}

void stream_play(const std::string &build) {
    role = role_t::playing;
    // The old reader goes with all the bytes it held, so stream_feed must come after this call.
    reader = stream_reader{};
    wanted_build = build;
    header_read = false;
    last_handler = nullptr;
    last_tick_at = 0;
    ticks_at_once = 0;
    turns = 0;
    hook(true);
}

void stream_feed(const uint8_t *data, size_t size) { reader.feed(data, size); }

void stream_alone() {
    role = role_t::alone;
    writer = stream_writer{};
    reader = stream_reader{};
    sink = nullptr;
    turns = 0;
    hook(false);
}

bool stream_recording() { return recording(); }
bool stream_playing() { return playing(); }
uint32_t stream_turns() { return turns; }

// ---- the seam's inputs ----------------------------------------------------------

int32_t plat_time() {
    // The time travels as 32 unsigned bits and is turned back here, so -1, written as 0xFFFFFFFF,
    // comes back as -1.
    if (playing()) return int32_t(uint32_t(take(stream_tag::plat_time, false).value));
    int32_t v = dev_time();
    if (recording()) {
        stamp();
        writer.put_u32(stream_tag::plat_time, uint32_t(v));
    }
    return v;
}

uint64_t plat_millis() {
    // The record has no value of its own: the clock it was written at is the answer.
    if (playing()) return take(stream_tag::plat_millis, false).at;
    uint64_t v = dev_millis();
    if (recording()) {
        // Uses v rather than stamp(), which would read the clock a second time and could record a
        // later millisecond than the game was given.
        writer.clock(v);
        writer.put(stream_tag::plat_millis);
    }
    return v;
}

bool plat_seed_override(uint32_t *seed) {
    if (playing()) {
        stream_record r = take(stream_tag::plat_seed_override, false);
        // Without an override *seed is left untouched; likewise the recording below writes 0
        // instead of reading a *seed that may never have been set.
        if (r.extra) *seed = uint32_t(r.value);
        return r.extra != 0;
    }
    bool has = dev_seed_override(seed);
    if (recording()) {
        stamp();
        writer.put_seed(has, has ? *seed : 0);
    }
    return has;
}

void plat_delay(unsigned ms) {
    if (playing()) {
        // No dev_delay here: the pace comes from following the records' clocks. The recording
        // stamps its record after the delay, so the ticks that fell inside it stand before it and
        // run first.
        take(stream_tag::plat_delay, true);
        return;
    }
    dev_delay(ms);
    if (recording()) {
        stamp();
        writer.put(stream_tag::plat_delay);
        wrote_wait();
    }
}

bool plat_kbhit() { return yes_no(stream_tag::plat_kbhit, true, dev_kbhit); }

uint8_t plat_getch() {
    if (playing()) return uint8_t(take(stream_tag::plat_getch, true).value);
    uint8_t b = dev_getch();
    if (recording()) {
        stamp();
        writer.put_byte(stream_tag::plat_getch, b);
        wrote_wait();
    }
    return b;
}

bool plat_speech_available() {
    return yes_no(stream_tag::plat_speech_available, false, dev_speech_available);
}

int plat_answer_clock_ms() {
    if (playing()) return int(take(stream_tag::plat_answer_clock_ms, false).value);
    int v = answer_clock_ms();
    if (recording()) {
        stamp();
        writer.put_varint(stream_tag::plat_answer_clock_ms, uint64_t(v));
    }
    return v;
}

uint8_t plat_port61_read() {
    if (playing()) return uint8_t(take(stream_tag::plat_port61_read, false).value);
    uint8_t v = pc().port61;
    if (recording()) {
        stamp();
        writer.put_byte(stream_tag::plat_port61_read, v);
    }
    return v;
}

bool plat_open_display() {
    if (playing()) {
        // The display is opened for real so that the playing can be seen, but the game gets the
        // recorded answer, whatever this call returns.
        dev_open_display();
        return take(stream_tag::plat_open_display, false).value != 0;
    }
    return yes_no(stream_tag::plat_open_display, false, dev_open_display);
}

// ---- files ----------------------------------------------------------------------------

namespace {

void tell_observer(const char *name, const char *mode, bool ok) {
    if (pc_observer *o = pc().observer) o->file_opened(name, mode, ok);
}

// The bytes of a file just opened, read from its start and put back there.
std::vector<uint8_t> whole_file(FILE *f) {
    // Stays empty when the seek fails, the file is empty or it is longer than STREAM_MAX_FILE
    // (268435456 bytes). The position goes back to the start in each case, as the game reads from
    // this same FILE.
    std::vector<uint8_t> bytes;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long n = std::ftell(f);
        if (n > 0 && uint64_t(n) <= STREAM_MAX_FILE) {
            bytes.resize(size_t(n));
            std::rewind(f);
            // Cut to what fread delivered, which can be less than the size ftell gave.
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        }
    }
    std::rewind(f);
    return bytes;
}

}  // namespace

FILE *plat_fopen(const char *name, const char *mode) {
    if (playing()) {
        stream_record r = take(stream_tag::plat_fopen, false);
        // Only the name is compared; the mode goes to the observer but is not part of the record.
        if (r.name != name)
            problem("the game stream does not fit this game: the game opens " + std::string(name) +
                    ", the stream holds " + r.name + at_ms(r.at));
        tell_observer(name, mode, r.ok);
        if (!r.ok) return nullptr;
        // The recorded bytes, in a file of no name.
        FILE *f = std::tmpfile();
        if (!f) problem("no room for a temporary file");
        if (!r.bytes.empty()) std::fwrite(r.bytes.data(), 1, r.bytes.size(), f);
        // Back to the start, so the game reads from the first byte; a change from writing to
        // reading also needs a reposition in between.
        std::rewind(f);
        return f;
    }
    FILE *f = files_fopen(name, mode);
    if (recording()) {
        // Only modes that begin with 'r' have content to keep. A file opened for writing or
        // appending is recorded without bytes, and playing gives the game an empty temporary file
        // for it.
        bool readable = f && mode[0] == 'r';
        std::vector<uint8_t> bytes = readable ? whole_file(f) : std::vector<uint8_t>{};
        stamp();
        writer.put_file(name, bytes.data(), bytes.size(), f != nullptr);
    }
    return f;
}

bool plat_file_exists(const char *name) {
    return yes_no(stream_tag::plat_file_exists, false, [name] { return files_exist(name); });
}

// Playing, nothing is written: the recording machine's answer is the game's.
bool plat_replace_file(const char *name, const char *mode, const uint8_t *data, size_t size) {
    if (playing()) {
        bool ok = take(stream_tag::plat_replace_file, false).value != 0;
        tell_observer(name, mode, ok);
        return ok;
    }
    return yes_no(stream_tag::plat_replace_file, false,
                  [&] { return files_replace(name, mode, data, size); });
}

// ---- the game's turns and its end ----------------------------------------------------

void plat_turn_end(uint32_t turn, uint32_t state_hash) {
    if (playing()) {
        stream_record r = take(stream_tag::turn, false);
        // Both the turn number and the state hash must match, so a game that has drifted from the
        // recording is caught at the end of the first turn where its hash differs.
        if (r.value != turn || r.extra != state_hash) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "this game is no longer the recorded one: at turn %u its state is "
                          "%08x, the recording's turn %u was %08x",
                          turn, state_hash, unsigned(r.value), r.extra);
            problem(text);
        }
    } else if (recording()) {
        stamp();
        writer.put_turn(turn, state_hash);
        // A full flush, so the sink has everything up to the last finished turn even if the run
        // breaks off later.
        stream_flush();
    }
    turns = turn;
    if (role != role_t::alone && pc().devices) pc().devices->turn_ended(turn, state_hash);
}

void plat_exit(int code) {
    if (playing()) {
        stream_record r = take(stream_tag::end, false);
        if (r.name != "exit") dev_stream_end(int(uint32_t(r.value)), r.name.c_str());
        // The recorded code is narrowed to 32 bits and then made signed, so 4294967295 compares
        // equal to an exit code of -1.
        if (int(uint32_t(r.value)) != code)
            problem("the game ends with " + std::to_string(code) + ", the recording with " +
                    std::to_string(r.value));
    } else if (recording() && !ended) {
        ended = true;
        stamp();
        writer.put_end(code, "exit");
        stream_flush();
    }
    // The devices hear of the end before dev_exit, which ends the run.
    if (role != role_t::alone && pc().devices) pc().devices->game_ended();
    dev_exit(code);
}
