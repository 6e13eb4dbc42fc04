// The headless backend's own entry points (quadrel-headless and in-process
// tests use them; game code never does).
//
//   quadrel-headless [--seed N] [--speech] [--keys FILE|-] [--trace FILE|-]
//                    [--screen FILE.png] [--max-ms N] [--no-display] [--listen]
//                    [--answer-clock 1.5|2|none] [--record FILE]
//   quadrel-headless --play FILE [--trace FILE|-] [--screen FILE.png] [--max-ms N]
//
// The machine runs on a virtual clock: delays take no real time, a key test
// that finds no key advances the clock by 1 ms, and the timer tick handler
// runs at every tick boundary (65536 / 1193182 s) the clock passes. The
// calendar (plat_time) starts at HEADLESS_EPOCH and follows the clock.
//
// Key script (--keys), one item per line:
//   Enter Esc Backspace Space Tab F1..F10 Left Right Up Down Home End PgUp
//   PgDn Ins Del     a named key (names are matched without regard to case;
//                    the names of platform/common/dos_keys.h, which the
//                    window's QUADRELLE_TEST_KEYS reads too)
//   y  Y  5  ,       a single printable character (a line of one character)
//   type TEXT        each character of TEXT, spaces included (the rest of
//                    the line after "type ", taken literally)
//   Ctrl-C           a break (also Ctrl-Break): the break handler runs at the
//                    next key test, key read or delay
//   wait MS          the next key is typed no sooner than MS virtual ms after
//                    the previous key was taken (several waits add up)
//   snap FILE.png    the screen at the moment the next key is typed (or the
//                    run ends)
//   Where  Again     the listening mode's keys (the window's F11 and
//                    Shift+F11): with --listen they say where we are and the
//                    last thing again; they never reach the game, take no
//                    time and leave the next key's wait as it was, and
//                    without --listen they do nothing
//   +ITEM            a key (or "+type TEXT", "+Ctrl-C") typed ahead: at once
//                    when the previous key is taken (or when its wait is over),
//                    so that flushes and pauses meet it
// A line whose first non-blank character is '#' is a comment, and so is the
// rest of a line from a '#' that follows a blank (except in "type" lines);
// type the character '#' with "type #". A line holding a zero byte is an
// error naming its line (from a file: exit status 2; from standard input:
// reported and the line ignored, like any bad line). A key is typed only when the game
// looks for one and the type-ahead buffer is empty, never inside flush_keys.
// With --keys - the lines are read from standard input when needed; before
// blocking on a line the trace gets {"ev":"idle","t":T}. In that mode the
// "+" lines that the test program sent together with a key (in the same
// write, for example "Enter\n+Esc\n") are read as soon as that key is taken,
// without an idle event, and typed ahead as from a file; a "+" line read at an
// idle is typed at once.
//
// The run ends with exit status 0 and {"ev":"end","reason":"script"} when the
// script is used up (and its last wait is over) and the game looks for a key,
// or with reason "max-ms" when the clock reaches --max-ms (default 3600000).
// The game's own exit code (plat_exit, or game_main's result) becomes the
// driver's. At every end the screen file is written.
//
// Trace (--trace, JSON Lines, "-" = standard output), each line
// {"ev":NAME,"t":MS,...}: text (x, y, c, s), speak (s), key (code), tone
// (gate 0/1, div: whenever the gate bits of port 0x61 or the divisor change),
// palette (reg, val), open (name, mode, ok: true/false), stdout (s), exit
// (code), idle, end (reason). Strings escape '"', '\', control characters
// and bytes 0x7F-0xFF as \u00XX (a byte per code point).
//
// --listen turns the listening mode on: after the game's own speech each change
// a sighted player notices is spoken too (speak events), and Where and
// Again of the script are heard. --answer-clock 1.5, 2 or none makes the
// answer clock's seconds 1.5 or 2 times as long, or stops it (1: as it is).
//
// --record FILE writes the run's game stream (docs/stream-format.md): every
// value the game reads from the machine, in order. --play FILE runs the game
// on such a stream instead of a key script, a seed and a clock: the virtual
// clock follows the stream's, so the trace and the screen are the
// recording's, and no file of the current directory is read or written. A
// stream that does not fit (another build, cut short, damaged, another game)
// is named on standard error, the trace ends with reason "stream" and the
// exit status is 3.
//
// Extra, for tests: --no-display makes plat_open_display fail with a reason on
// standard error. plat_text_mode clears the frame to index 0 and puts the
// palette registers back to the adapter's defaults, as a mode switch does.
#pragma once
#include <cstdint>
#include <string>

// The virtual calendar at clock 0: 1 June 1990, 12:00:00 UTC.
constexpr int32_t HEADLESS_EPOCH = 644241600;

// Thrown instead of ending the process, when in-process mode is on.
struct headless_exit {
    int code;            // the exit status the process would have had
    std::string reason;  // "exit", "script" or "max-ms"
};

// Parses the driver's options (as above) and prepares the run: everything
// else is reset first. On a bad option or key script: a message on standard
// error and exit status 2.
void headless_start(int argc, char **argv);
// The same, returning false with the message instead of exiting.
bool headless_configure(int argc, char **argv, std::string *error);
// Back to the state at program start (no options, black screen, default
// palette, clock 0, no handlers); closes an open trace file.
void headless_reset();
// In-process mode: plat_exit and the end of a run throw headless_exit (after
// writing the trace, the end events and the screen file) instead of ending
// the process.
void headless_set_in_process(bool on);
// The virtual clock in ms.
uint64_t headless_now();
// Runs game_main in-process (in-process mode on) and returns the exit code
// the driver would have had. Defined in headless_game.cpp.
int headless_run_game();
