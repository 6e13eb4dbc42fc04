// INSTALL: puts Quadrelle(tm) on a hard disk or another floppy, writes the
// start-up batch file qd.bat and leaves the user in the game's directory.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "dos.h"

// Asks where and how to install, then builds the target. installer_main settles hard disk or
// floppy, and the ask_ functions leave their answers in the globals below, which run_installation,
// write_start_batch and destination_path read later. Source files are opened by bare name, so a
// question that selects the target drive selects the former drive again before copying begins.
// qd.bat is written on the source and then copied with the rest of file_list. A file that cannot
// be opened or written ends the program through dos_exit instead of returning an error.
int hard_disk_install = 0;
int speech_device = 0;
// Asked for only after a speech device was reported: 1 picks speechv3, 0 picks speechv2.
int fast_computer = 0;
// Stays 1 for a hard disk; ask_floppy_drive sets it, and 0 brings the blank-disk prompt and the
// copy.
int same_drive = 1;
int target_drive = 2;
char target_drive_str[3] = "C:";
char target_dir[10] = "\\QD";
// Input fills at most nine characters, so the tenth byte stays 0 and ends the string.
char dir_entry[10];
// Twelve bytes just hold QUADREL.EXE: 11 characters and the closing zero.
char file_list[8][12];
// Must hold a full round of copy_file: 29 x 1024 = 29696 bytes.
unsigned char copy_buf[30000];

namespace {

const char *const yes_no_prompt = "Press \"Y\" for Yes or \"N\" for No.";
const char *const ready_prompt = "Press any key when ready.";

void write_at(int row, int column, const char *text) {
    set_cursor(row, column);
    put_text(text);
}

}  // namespace

// Handed to dos_start as the break handler. It leaves with code 0 and removes nothing that was
// already copied.
void install_break_handler() {
    set_video_mode(3);
    put_text("Installation process terminated.");
    dos_exit(0);
}

namespace {

[[noreturn]] void retry_advice_exit() {
    put_text("When ready to try again, remove the Quadrelle(tm) directory and its contents\r\n");
    put_text("from the destination drive.  Then type INSTALL <ENTER>.\r\n\r\n");
    dos_exit(0);
}

[[noreturn]] void io_error_exit() {
    set_video_mode(3);
    put_text("An I/O error has occurred during the installation process.\r\n\r\n");
    put_text("Please check your disks and drives for possible malfunctions.\r\n\r\n");
    retry_advice_exit();
}

[[noreturn]] void write_error_exit() {
    set_video_mode(3);
    put_text("A write error has occured.\r\n\r\n");
    put_text("The most likely cause of this error is an inadequate amount of space\r\n");
    put_text("on the destination drive.\r\n\r\n");
    retry_advice_exit();
}

// Y, y, N or n; writes the answer at the cursor and returns 1 for yes.
int read_yes_no() {
    for (;;) {
        // Emptying the type-ahead before each read keeps a key pressed before the question from
        // answering it.
        int k = read_key(1);
        if (k == 'Y' || k == 'y') {
            put_text("Y");
            return 1;
        }
        if (k == 'N' || k == 'n') {
            put_text("N");
            return 0;
        }
    }
}

void ask_slow_computer() {
    write_at(15, 0,
             "Is this a slower computer running at 6 MHz or lower such as an original IBM PC?");
    write_at(16, 21, yes_no_prompt);
    set_cursor(16, 55);
    // The question asks for a slow machine, so the answer is turned round: Y gives 0, N gives 1.
    fast_computer = read_yes_no() ? 0 : 1;
}

void ask_speech_device() {
    write_at(11, 1,
             "Quadrelle(tm) supports The Speech Thing(R) which produces synthesized speech.");
    write_at(12, 22, "Do you have the Speech Thing(R)?");
    write_at(13, 21, yes_no_prompt);
    set_cursor(13, 55);
    speech_device = read_yes_no();
    if (speech_device) ask_slow_computer();
}

void ask_floppy_drive() {
    for (;;) {
        int cur = dos_current_drive();
        write_at(7, 11, "Which drive do you wish to install Quadrelle(tm) on?   ");
        set_cursor(7, 65);
        int k = read_key(1);
        if (k != 'A' && k != 'B' && k != 'a' && k != 'b') {
            write_at(9, 30, "Please enter A or B.");
            continue;
        }
        target_drive = (k == 'A' || k == 'a') ? 0 : 1;
        write_at(7, 65, target_drive == 0 ? "A" : "B");
        target_drive_str[0] = static_cast<char>('A' + target_drive);
        // Compared with the drive in use now, since that is where the source files are read.
        same_drive = target_drive == cur ? 1 : 0;
        // Drives count from 0, so an existing one is below the returned count: B (1) needs a count
        // of at least 2. The test also selects the drive, hence the return to cur below.
        if (dos_select_drive(target_drive) <= target_drive) {
            write_at(9, 27, "Drive not found...reenter.");
            continue;
        }
        // With no directory the files go to the root: destination_path then gives B:\QUES.DB.
        target_dir[0] = 0;
        dos_select_drive(cur);
        return;
    }
}

// The directory name: up to nine characters, upper case, Backspace to correct.
void read_directory_name() {
    write_at(9, 55, "           ");
    // The text before \QD is 37 characters long, so the default lands in column 55, where typing
    // starts.
    write_at(9, 18, "What directory name would you like?  \\QD");
    set_cursor(9, 55);
    memset(dir_entry, 0, sizeof dir_entry);
    strcpy(target_dir, "\\QD");
    int i = 0;
    bool first = true;
    for (;;) {
        int k = read_key(1);
        if (k == 215) break;
        if (k >= 32 && k <= 122) {
            // The first character typed wipes the three columns of the default shown there.
            if (first) {
                write_at(9, 55, "   ");
                set_cursor(9, 55);
                first = false;
            }
            if (k >= 'a') k -= 32;
            char typed[2] = {static_cast<char>(k), 0};
            put_text(typed);
            dir_entry[i] = typed[0];
            // The index stops at 8: further characters replace the ninth, and the closing zero at
            // dir_entry[9] survives.
            if (i != 8) ++i;
            set_cursor(9, 55 + i);
        } else if (k == 216) {
            if (i > 0) --i;
            set_cursor(9, 55 + i);
            put_text(" ");
            set_cursor(9, 55 + i);
            dir_entry[i] = ' ';
        }
    }
    // An entry of fewer than two characters, Enter alone included, keeps \QD.
    if (strlen(dir_entry) > 1) strcpy(target_dir, dir_entry);
}

// The first loop ends with the target drive selected; the second asks for names until dos_make_dir
// succeeds. The source drive is then selected again for the copying.
void ask_hard_disk_target() {
    int cur;
    for (;;) {
        write_at(7, 11, "Which drive do you wish to install Quadrelle(tm) on?  C");
        set_cursor(7, 65);
        int k = read_key_echo();
        if ((k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z')) {
            // Clearing bit 0x20 makes a letter upper case: c (0x63) becomes C (0x43), which is
            // drive 2.
            int letter = k & ~0x20;
            target_drive = letter - 'A';
            target_drive_str[0] = static_cast<char>(letter);
        } else {
            write_at(7, 65, "C");
            target_drive = 2;
            target_drive_str[0] = 'C';
        }
        // Read before the selection below, or the source drive would be lost.
        cur = dos_current_drive();
        if (dos_select_drive(target_drive) > target_drive) break;
        write_at(9, 27, "Drive not found...reenter.");
    }
    for (;;) {
        read_directory_name();
        // The name is taken on the target drive, so that a drive letter
        // typed into it makes no valid name.
        char path[16];
        snprintf(path, sizeof path, "%s%s", target_drive_str, target_dir);
        if (dos_make_dir(path) == 0) break;
        write_at(11, 17, "Directory could not be created...rename.");
    }
    dos_select_drive(cur);
    ask_speech_device();
}

// path must have room for 32 bytes: 2 for the drive, 9 for the directory, 1 separator, 19 for the
// name and the closing zero.
void destination_path(char *path, const char *name) {
    snprintf(path, 32, "%.2s%.9s\\%.19s", target_drive_str, target_dir, name);
}

// A game program copied from the distribution stays a program.
void keep_program_mode(FILE *src, FILE *dst) {
    struct stat s, d;
    if (fstat(fileno(src), &s) != 0 || fstat(fileno(dst), &d) != 0) return;
    // Execute bits follow the read bits the copy already has: 0644 becomes 0755 and 0600 becomes
    // 0700. The mask 07777 drops the file type bits.
    if ((s.st_mode & 0111) && S_ISREG(d.st_mode))
        fchmod(fileno(dst), (d.st_mode | ((d.st_mode & 0444) >> 2)) & 07777);
}

// Copies through copy_buf in rounds of 29 blocks of 1024 bytes; the last,
// short block is read again byte by byte from its start.
void copy_file(const char *source, const char *dest) {
    FILE *src = dos_open(source, "rb");
    if (!src) io_error_exit();
    // A destination that is the source itself (two drive letters on one
    // directory) already holds the file; opening it for writing would empty it.
    if (dos_same_file(source, dest)) {
        fclose(src);
        return;
    }
    // Something other than a file in its place (a FIFO, a device) takes no
    // copy: the write error.
    bool not_a_file = false;
    FILE *dst = dos_open(dest, "wb", &not_a_file);
    if (!dst && not_a_file) write_error_exit();
    if (!dst) io_error_exit();
    setvbuf(dst, nullptr, _IONBF, 0);  // a full disk shows at the write that hits it
    keep_program_mode(src, dst);
    long pos = 0;
    for (;;) {
        for (int off = 0; off < 29 * 1024; off += 1024) {
            // pos moves on only after a whole block, so it marks where a short one starts. A
            // 31000-byte file gives one round of 29696, one more block (pos 30720) and 280 single
            // bytes, so the last write is 1024 + 280 = 1304.
            if (fread(copy_buf + off, 1024, 1, src) == 1) {
                pos += 1024;
                continue;
            }
            fseek(src, pos, SEEK_SET);
            int n = 0;
            while (n < 1024 && fread(copy_buf + off + n, 1, 1, src) == 1) ++n;
            fclose(src);
            size_t size = static_cast<size_t>(off + n);
            // Nothing is left over when the length is zero or a multiple of 29696. fwrite with a
            // size of 0 returns 0, which would pass for a write error.
            if (size > 0 && fwrite(copy_buf, size, 1, dst) != 1) write_error_exit();
            if (fclose(dst) != 0) write_error_exit();
            return;
        }
        if (fwrite(copy_buf, 29 * 1024, 1, dst) != 1) write_error_exit();
    }
}

void write_start_batch() {
    bool not_a_file = false;
    FILE *bat = dos_open("qd.bat", "wb", &not_a_file);
    if (!bat && not_a_file) write_error_exit();
    if (!bat) io_error_exit();
    fputs("@echo off\r\n", bat);
    fputs("cls\r\n", bat);
    if (speech_device == 1 && hard_disk_install == 1) {
        fputs(fast_computer == 1 ? "speechv3\r\n" : "speechv2\r\n", bat);
        fputs("stalk\r\n", bat);
        fputs("quadrel\r\n", bat);
        fputs("stalk/q\r\n", bat);
    } else {
        fputs("quadrel\r\n", bat);
    }
    // 0x1a (Ctrl-Z) is the DOS end-of-text mark.
    fputc(0x1a, bat);
    // The writes above are not checked one by one; the stream's error flag remembers a failure,
    // and fclose reports one at the final flush.
    if (ferror(bat)) {
        fclose(bat);
        write_error_exit();
    }
    if (fclose(bat) != 0) write_error_exit();
}

int run_installation() {
    char path[32];
    set_video_mode(3);
    write_at(0, 23, "Beginning installation process...");
    if (speech_device == 1 && hard_disk_install == 1) {
        write_at(2, 12, "Insert the Speech Thing(R) Disk #2 into current drive.");
        write_at(3, 27, ready_prompt);
        read_key(1);
        const char *driver = fast_computer == 1 ? "speechv3.exe" : "speechv2.exe";
        destination_path(path, driver);
        copy_file(driver, path);
        destination_path(path, "stalk.exe");
        copy_file("stalk.exe", path);
        write_at(5, 14, "Insert the Quadrelle(tm) Disk into current drive.");
        write_at(6, 27, ready_prompt);
        read_key(1);
    }
    // Comes after the disk swaps, so that it goes to the Quadrelle disk in the current drive, and
    // before the copy loop, whose first name is QD.BAT.
    write_start_batch();
    // A floppy installation on the source drive itself has nothing to copy; qd.bat is already in
    // place.
    if (hard_disk_install == 1 || same_drive == 0) {
        for (const char *name : file_list) {
            destination_path(path, name);
            copy_file(name, path);
        }
    }
    set_video_mode(3);
    write_at(0, 18, "Installation process successfully completed.");
    if (speech_device == 1 && hard_disk_install == 0) {
        write_at(3, 24, "***********IMPORTANT!***********");
        put_text("\r\n\r\n");
        write_at(5, 19, "If you wish to utilize The Speech Thing(R),");
        write_at(6, 21,
                 fast_computer == 1 ? "the files, SPEECHV3.EXE and STALK.EXE,"
                                    : "the files, SPEECHV2.EXE and STALK.EXE,");
        write_at(7, 9, "need to be loaded into memory prior to loading Quadrelle(tm).");
        write_at(9, 14, "Both files may be found on The Speech Thing Disk #2.");
    }
    write_at(11, 18, "When ready, press QD <ENTER> to begin play.");
    put_text("\r\n");
    // target_dir carries no drive letter, so the drive is selected before the directory is
    // changed.
    dos_select_drive(target_drive);
    return dos_change_dir(target_dir);
}

}  // namespace

int installer_main() {
    static const char *const names[8] = {"QD.BAT",    "QUADREL.EXE", "QUES.DB",     "QUESPH.DB",
                                         "FILLIN.DB", "PICTURE.DB",  "PICTURE.NDX", "EGAVGA.BGI"};
    // Has to come first: the key reads and drive calls below rely on the raw keys and the drive
    // table it sets up.
    dos_start(install_break_handler);
    set_video_mode(3);
    for (int f = 0; f < 8; ++f) strcpy(file_list[f], names[f]);

    write_at(0, 8, "This program is used to install Quadrelle(tm) on your computer.");
    write_at(1, 10, "Press any key to begin installation or CTRL-BREAK to exit.");
    set_cursor(1, 70);
    read_key(1);

    write_at(3, 13, "Do you wish to run Quadrelle(tm) off the floppy disk");
    write_at(4, 24, "or install it on a hard drive?");
    write_at(5, 16, "Press \"F\" for floppy or \"H\" for hard drive.");
    set_cursor(5, 61);
    for (;;) {
        int k = read_key(1);
        if (k == 'H' || k == 'h') {
            put_text("H");
            hard_disk_install = 1;
            ask_hard_disk_target();
            break;
        }
        if (k == 'F' || k == 'f') {
            put_text("F");
            hard_disk_install = 0;
            ask_floppy_drive();
            ask_speech_device();
            break;
        }
    }

    set_video_mode(3);
    if (same_drive == 0) {
        write_at(0, 18, "Insert a blank, formatted disk into drive  .");
        write_at(0, 60, target_drive_str);
        write_at(1, 27, ready_prompt);
        read_key(1);
    }
    return run_installation();
}

// The low byte is kept as exit code, so -1 from dos_change_dir becomes 255.
int main() { dos_exit(installer_main() & 0xff); }
