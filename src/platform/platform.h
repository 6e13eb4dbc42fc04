// The stand-in for the PC: everything the game needs from the machine goes
// through these few calls, and nothing else of platform/ is the game's. The
// PC's own state and rules (frame, palette, port 0x61, the tick, the break,
// the key buffer, the files) are written once in common/; each backend gives
// only its devices: sdl/ (a window, the sound card, espeak-ng), headless/
// (virtual clock, scripted keys, trace) and web/ (a web page through
// emscripten). src/platform/README.md goes through the calls one by one.
// Game code includes only this header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int SCREEN_W = 640;
constexpr int SCREEN_H = 350;

using tick_handler_t = void (*)();

// ============================================================================
// What the game reads from the machine: every input of a run is one of these
// (a run is replayed by giving the same answers in the same order). Each is
// named in common/seam_inputs.h, through which a game is recorded and played
// back; a test fails on a call added here and not there.
// ============================================================================

// ---- the clock and its ticks ------------------------------------------------
int32_t plat_time();     // calendar time in whole seconds
uint64_t plat_millis();  // millisecond clock
// The seed to use instead of the calendar time, when the run asks for one.
bool plat_seed_override(uint32_t *seed);
// Waits ms milliseconds. The tick handler (below) and a pending break run
// inside it.
void plat_delay(unsigned ms);
// The timer tick: about 18.2 Hz (1193182 / 65536), vector 0x1C. The handler
// runs on the game's thread, between the game's own steps (inside waits, key
// tests and key reads). nullptr removes it.
void plat_set_tick_handler(tick_handler_t handler);
tick_handler_t plat_get_tick_handler();

// ---- key tests and keys: the byte stream of DOS function 0x07 ----------------
// True when a byte is waiting (DOS 0x0B). Presents the screen, notices a
// break; when nothing waits it yields about a millisecond.
bool plat_kbhit();
// Waits for and takes one byte (DOS 0x07): the character, or 0 then the scan
// code of an extended key.
uint8_t plat_getch();
// Empties the type-ahead buffer (the first half of DOS 0x0C).
void plat_clear_typeahead();
// The break (Ctrl-C, Ctrl-Break, SIGINT, SIGTERM, closing the window): the
// handler is called from inside plat_kbhit, plat_getch or plat_delay once a
// break is pending. It must not return.
void plat_set_break_handler(void (*handler)());

// ---- speech state -------------------------------------------------------------
bool plat_speech_available();

// ---- listening aids: around the game, off unless the player asks -----------
// True when the listening mode is on (--listen, or the remembered setting).
bool plat_listening();
// The keys of the listening mode, caught below the game and never passed to
// it: the handler runs inside a key test, key read or wait.
constexpr int LISTEN_WHERE = 1;  // say where we are
constexpr int LISTEN_AGAIN = 2;  // say the last thing again
void plat_set_listen_handler(void (*handler)(int request));
// The answer clock's pace: the ms one of its seconds lasts (1000, the game's
// own, unless the player asked for 1500 or 2000), or 0 when it never runs
// down.
int plat_answer_clock_ms();

// ---- the machine's own registers ---------------------------------------------
// Port 0x61 as it reads (bits 0 and 1: the speaker's gate).
uint8_t plat_port61_read();
// One EGA palette register (0-15): its 6-bit colour value.
uint8_t plat_get_palette(int reg);

// ---- file contents -------------------------------------------------------------
// Opens a file of the current directory; the name is matched without regard
// to case, as on DOS. Only a regular file opens: a FIFO, a device or a
// directory of that name counts as missing.
FILE *plat_fopen(const char *name, const char *mode);
// True when something of that name (matched without regard to case) is in
// the current directory, whether or not it can be opened. Not traced.
bool plat_file_exists(const char *name);

// ============================================================================
// What the game asks of the machine.
// ============================================================================

// ---- display ---------------------------------------------------------------------
// Opens the graphics display (640 x 350, 16 colours). Returns false and
// writes the backend's reason to standard error when it cannot.
bool plat_open_display();
// The frame buffer: SCREEN_W * SCREEN_H colour indexes 0-15, row-major.
uint8_t *plat_frame();
// Tell the machine the frame buffer changed (cheap; presenting happens
// later, inside waits, key tests and key reads).
void plat_frame_changed();
// One EGA palette register (0-15) takes a 6-bit colour value.
void plat_set_palette(int reg, uint8_t value);
// Back to the 80 x 25 text screen: the graphics display goes away.
void plat_text_mode();

// ---- speaker ---------------------------------------------------------------------
// Writes port 0x61 (bits 0 and 1: gate).
void plat_port61_write(uint8_t value);
// Timer channel 2 divisor (port 0x42, low then high byte).
void plat_speaker_divisor(uint16_t divisor);

// ---- speech and the game's switches ----------------------------------------------
// Queue a text for speaking; returns at once.
void plat_speak(const char *text);
// The game's voice (F9) and sound (F10) switches, at start-up and whenever
// one changes, for a backend that shows them (the page's buttons).
void plat_switches(bool voice, bool sound);

// ---- files and process ---------------------------------------------------------
// Replaces a file of the current directory atomically with the given bytes
// (temporary file in the same directory, flushed, renamed); mode is the one
// the game would have opened it with, for the trace. False on failure;
// the old file then stays as it was. A file the player may not write, or has
// made read-only, is not replaced (false).
bool plat_replace_file(const char *name, const char *mode, const uint8_t *data, size_t size);
// Removes the temporary files that interrupted replacements of that file
// left behind (those of no running replacement). Not traced.
void plat_remove_stale_temporaries(const char *name);
// Two games sharing a save directory take turns at a save between reading it
// and replacing it: plat_hold_file waits (a few seconds at most) while
// another game holds that save, then holds it until plat_release_file. A
// save that cannot be held (no locks there, a neighbour that does not let
// go) is used as by a game alone. Not traced.
void plat_hold_file(const char *name);
void plat_release_file(const char *name);
// Writes to standard output (recorded in the trace).
void plat_stdout(const char *text);
[[noreturn]] void plat_exit(int code);

// ---- playing together: the game's turns and whose key it takes --------------
// A turn ended (a question played, or a player's turn given up): its number
// in the run, from 1, and a hash of the game's state. Devices that play one
// game together compare the hashes; alone nothing happens.
void plat_turn_end(uint32_t turn, uint32_t state_hash);
// Whose key the game takes now: KEY_OWNER_ANYONE ("press any key"), else a
// seat: 0 for the first player and for everything that is no player's (the
// set-up form, the title, the hall of fame), n for player n + 1.
constexpr int KEY_OWNER_ANYONE = -1;
void plat_key_owner(int seat);

// ---- what the game shows a watcher (a test driver's trace and key log) ------------
// Every text the game draws (outtextxy), erasures in the panel colour
// included.
void plat_trace_text(int x, int y, int colour, const char *s);
// Every key code get_key returns.
void plat_trace_key(int code);
// The span of flush_keys: a scripted key is never typed inside it.
void plat_flush_begin();
void plat_flush_end();

// The backend's main calls this after its own set-up: the game's main routine.
int game_main();
