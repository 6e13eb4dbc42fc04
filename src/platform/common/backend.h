// What the backends share below the platform interface: the pieces of
// files.cpp (a backend that keeps saves elsewhere hooks in through
// pc_save_store, pc.h). Game code never includes this header.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// The file of the current directory (or of the directory part of name) whose
// name matches without regard to ASCII case; name itself when none does.
std::string resolve_dos_name(const char *name);

// Replaces the file at path with the given bytes, whole or not at all
// (temporary file beside it, flushed, renamed over it, the directory
// flushed). A file the player may not write, or made read-only, stays as it
// is. The new file keeps the old one's permissions.
bool replace_file(const std::string &path, const uint8_t *data, size_t size);

// Tests only: called between making a replacement's temporary file and
// locking it, with the temporary file's path, to stand in for another game
// acting in that moment.
extern void (*replace_file_test_hook)(const char *temp_path);

// ---- what a backend's devices give the stream tap (stream_tap.cpp) ---------
// The seam's inputs as the devices read them: the tap defines the calls of
// platform.h and calls these, recording or not, unless it plays a stream.
int32_t dev_time();
uint64_t dev_millis();
bool dev_seed_override(uint32_t *seed);
void dev_delay(unsigned ms);
bool dev_kbhit();
uint8_t dev_getch();
bool dev_speech_available();
bool dev_open_display();
[[noreturn]] void dev_exit(int code);
// Playing a stream, the devices
// - follow its clock: ms is the host's clock at the record the game takes
//   now (pace to it, present, hear the device's own events);
void dev_follow(uint64_t ms);
// - wait for more of it: false when no more will ever come;
bool dev_stream_more();
// - say that it does not fit this game, and stop;
[[noreturn]] void dev_stream_problem(const char *text);
// - end where its recording ended otherwise than by the game's exit (why:
//   the recorder's word, as "script").
[[noreturn]] void dev_stream_end(int code, const char *why);

// The files' calls of platform.h as the files give them (files.cpp); the tap
// defines the calls themselves.
FILE *files_fopen(const char *name, const char *mode);
bool files_replace(const char *name, const char *mode, const uint8_t *data, size_t size);
bool files_exist(const char *name);
