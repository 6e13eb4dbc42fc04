// The seam's inputs, named once: every call of platform.h that gives the game
// something of the machine's (a time, a key, a file's bytes, whether speech
// is there), with the tag of its record in the game stream
// (docs/stream-format.md), and the calls of the same group that give the
// game nothing of the device's own, each with the reason. The stream tap
// (stream_tap.cpp) records and replays every input of the first list; a
// test reads platform.h and fails on a call that is in neither list.
#pragma once

// X(call, tag, words): words name the input in a message about a stream
// that does not fit ("the game asks for ...").
#define QUADREL_SEAM_INPUTS(X)                                \
    X(plat_time, 0x05, "the calendar time")                   \
    X(plat_millis, 0x04, "the millisecond clock")             \
    X(plat_seed_override, 0x06, "the seed asked for")         \
    X(plat_delay, 0x12, "the end of a wait")                  \
    X(plat_kbhit, 0x02, "whether a key is waiting")           \
    X(plat_getch, 0x03, "a key")                              \
    X(plat_speech_available, 0x07, "whether speech is there") \
    X(plat_answer_clock_ms, 0x08, "the answer clock's pace")  \
    X(plat_port61_read, 0x0C, "port 0x61")                    \
    X(plat_fopen, 0x09, "a file")                             \
    X(plat_file_exists, 0x0B, "whether a file exists")        \
    X(plat_replace_file, 0x0A, "whether a file was replaced") \
    X(plat_open_display, 0x0D, "whether the display opened")

// N(call, why): calls of the group of what the game reads that carry no
// value of the device's own.
#define QUADREL_SEAM_NOT_INPUTS(N)                                                       \
    N(plat_set_tick_handler, "the ticks it sets off are records of their own (tick)")    \
    N(plat_get_tick_handler, "the game's own handler, back")                             \
    N(plat_clear_typeahead, "empties the key buffer: the keys read are the records")     \
    N(plat_set_break_handler, "the breaks it sets off are records of their own (break)") \
    N(plat_listening, "each device's own aid: it changes what is said, never the game")  \
    N(plat_set_listen_handler, "each device's own aid")                                  \
    N(plat_get_palette, "the game's own writes, back")

// The records that are no call's answer.
namespace stream_tag {
enum : unsigned char {
    tick = 0x01,    // the timer tick ran its handler
    turn = 0x0E,    // the end of a turn: its number and the state's hash
    end = 0x0F,     // the end of the game, or of the recording
    repeat = 0x10,  // the record before, again
    clock = 0x11,   // the clock moved on
    brk = 0x13,     // the break ran its handler
#define QUADREL_SEAM_TAG(call, tag, words) call = tag,
    QUADREL_SEAM_INPUTS(QUADREL_SEAM_TAG)
#undef QUADREL_SEAM_TAG
};
}  // namespace stream_tag
