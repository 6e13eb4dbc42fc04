// The machine the installer talks to, on this platform.
//
// The 80 x 25 text screen is the terminal: text goes to standard output at the
// cursor, the cursor is moved with ANSI sequences. Keys are read raw, without
// echo. Drive letters stand for directories (see drive_table in dos.cpp), each
// with its own current directory; "\" separates path components and names are
// matched without regard to case, as on DOS.
#pragma once

#include <cstdio>

// Takes the terminal into raw key mode, installs the break handler on SIGINT,
// SIGTERM and SIGHUP (every other signal that ends the program puts the
// terminal back first; a stop, Ctrl-Z or SIGTSTP, gives it back until the
// continue, which takes the keys raw again and draws the screen again) and
// sets up the drive table. Ends the program with a message on
// standard error (exit code 2) when the drive table cannot be set up.
void dos_start(void (*break_handler)());

// Puts the terminal back as it was and ends the program with `code`.
[[noreturn]] void dos_exit(int code);

// BIOS video: mode 3 clears the screen and homes the cursor.
void set_video_mode(int mode);
void set_cursor(int row, int column);
// Writes text at the cursor.
void put_text(const char *text);

// DOS key reads. read_key: 0x0C/0x08 (flush_first 1 empties the type-ahead
// first), Esc 200, Enter 215, Backspace 216, an extended key 0, any other
// character unchanged. read_key_echo: DOS 0x01, one character echoed at the
// cursor, returned unchanged. Ctrl-C at either read calls the break handler.
int read_key(int flush_first);
int read_key_echo();

// Drives: 0 = A, 1 = B, ... .
int dos_current_drive();
// Selects `drive` when it exists; returns the number of logical drives.
int dos_select_drive(int drive);
// Directory services on a DOS path ("C:\QD", "GAMES", "\"): 0 or -1.
int dos_make_dir(const char *path);
int dos_change_dir(const char *path);
// fopen on a DOS path; nullptr when the path names no file that can be opened.
// Nothing is written outside the drive's directory: a path that leads out of
// it through a link is refused for writing (dos_make_dir alike). Only a
// regular file is opened, and the open never waits: a FIFO, a device or a
// socket in the file's place gives nullptr with *not_a_file set (when given).
FILE *dos_open(const char *path, const char *mode, bool *not_a_file = nullptr);
// True when both DOS paths name one and the same existing file (two drive
// letters on one directory, or a link).
bool dos_same_file(const char *a, const char *b);
