/*
 * Runs a program inside a pseudo-terminal and lets a test type to it and look at its output. The
 * constructor opens the terminal and forks; the child makes the slave end its controlling
 * terminal, and the parent keeps both ends. Output reaches the test through drain(), which appends
 * it to the transcript and feeds it to the 80 x 25 screen emulator. The waiting methods poll: they
 * drain, test a condition and sleep a millisecond or two until kTimeout. Keys are typed only once
 * /proc shows the installer asleep in a read. Once waitpid has reaped the child, exited_ is set
 * and status_ holds its result, so the pid is not waited for or signalled again.
 */
#include "terminal_session.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Generous: the installer runs under the sanitizers on a shared machine.
constexpr auto kTimeout = std::chrono::seconds(30);

}  // namespace

TextScreen::TextScreen() { clear(); }

void TextScreen::clear() { memset(cells, ' ', sizeof cells); }

void TextScreen::line_feed() {
    if (row < 24) {
        ++row;
        return;
    }
    // Rows 1 to 24 (1920 bytes) move up one row and row 0 is lost; source and target overlap,
    // hence memmove.
    memmove(cells[0], cells[1], 24 * 80);
    memset(cells[24], ' ', 80);
}

// The wrap is deferred: the 80th character of a row leaves the cursor at column 79, and only the
// next printable character moves to the following row. Filling the last cell of row 24 therefore
// does not scroll the screen.
void TextScreen::put(char c) {
    if (wrap_pending) {
        column = 0;
        line_feed();
        wrap_pending = false;
    }
    cells[row][column] = c;
    if (column == 79)
        wrap_pending = true;
    else
        ++column;
}

// ESC [ ... final: only cursor position, erase display and attribute reset.
void TextScreen::sequence(const std::string &seq) {
    char final = seq.back();
    // feed() passes at least ESC, [ and a final byte, so the length cannot underflow. ESC[5;10H is
    // 7 bytes, and the 4 from index 2 are "5;10".
    std::string params = seq.substr(2, seq.size() - 3);
    if (final == 'H') {
        int r = 1, c = 1;
        // Both coordinates or neither: ESC[5H counts as unknown and leaves the cursor where it
        // was.
        if (!params.empty() && sscanf(params.c_str(), "%d;%d", &r, &c) != 2) {
            unknown += seq;
            return;
        }
        // The sequence counts from 1 and the cells from 0: "5;10" becomes row 4, column 9, and
        // "99;99" is clamped to row 24, column 79.
        row = std::min(std::max(r, 1), 25) - 1;
        column = std::min(std::max(c, 1), 80) - 1;
        wrap_pending = false;
    } else if (final == 'J' && params == "2") {
        clear();
    } else if (final == 'm' && (params.empty() || params == "0")) {
    } else {
        unknown += seq;
    }
}

// pending_ outlives the call, so a sequence split between two reads of the terminal is still put
// together.
void TextScreen::feed(const std::string &bytes) {
    for (char c : bytes) {
        if (!pending_.empty()) {
            pending_ += c;
            if (pending_.size() == 2 && c != '[') {
                unknown += pending_;
                pending_.clear();
            } else if (pending_.size() > 2 && c >= 0x40 && c <= 0x7e) {
                // The size test above keeps the '[' itself, which lies in the range of final
                // bytes, from ending the sequence.
                sequence(pending_);
                pending_.clear();
            }
            continue;
        }
        if (c == '\x1b') {
            pending_ = c;
        } else if (c == '\r') {
            column = 0;
            wrap_pending = false;
        } else if (c == '\n') {
            line_feed();
            // Dropping the pending wrap makes a full row followed by CR LF advance one row, not
            // two.
            wrap_pending = false;
        } else if (c == '\b') {
            if (column > 0) --column;
            wrap_pending = false;
        } else if (static_cast<unsigned char>(c) >= 32 && c != 127) {
            put(c);
        } else {
            unknown += c;
        }
    }
}

std::string TextScreen::text(int r, int c, int n) const {
    if (n < 0) n = 80 - c;
    return std::string(&cells[r][c], static_cast<size_t>(n));
}

std::string TextScreen::dump() const {
    std::string out = "+" + std::string(80, '-') + "+\n";
    for (int r = 0; r < 25; ++r) out += "|" + text(r, 0) + "|\n";
    return out + "+" + std::string(80, '-') + "+\n";
}

// The shell of an installer under job control (in the terminal's session
// leader): the installer runs as a job in its own process group, in the
// foreground; the shell ends as the job ends.
namespace {

[[noreturn]] void run_as_job(const std::string &program, int tell_job) {
    // Once the job owns the terminal, this shell is in the background, where tcsetpgrp would stop
    // it with SIGTTOU. The child inherits the ignored signal for its own tcsetpgrp and must
    // restore the default, because exec keeps ignored signals ignored.
    signal(SIGTTOU, SIG_IGN);
    pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpid());
        signal(SIGTTOU, SIG_DFL);
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    // Parent and child both set the group and the foreground, so it does not matter which of them
    // runs first.
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    if (write(tell_job, &job, sizeof job) != sizeof job) _exit(127);
    close(tell_job);
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            _exit(127);
        }
        if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) {
            // The shell dies of the same signal as its job, so finish() sees the status it would
            // see without a shell.
            signal(WTERMSIG(status), SIG_DFL);
            raise(WTERMSIG(status));
            _exit(128 + WTERMSIG(status));
        }
        if (!WIFSTOPPED(status)) continue;
        // Without taking the terminal back, the read below would come from a background group and
        // stop the shell.
        tcsetpgrp(STDIN_FILENO, getpgrp());
        const char stopped[] = "\r\n[1]+  Stopped\r\n";
        if (write(STDOUT_FILENO, stopped, sizeof stopped - 1) < 0) _exit(127);
        // The command line, ended by Enter in whatever mode the terminal is.
        std::string line;
        for (;;) {
            char c;
            // One byte at a time, so that whatever was typed after the Enter stays in the terminal
            // for the installer.
            if (read(STDIN_FILENO, &c, 1) != 1) _exit(127);
            if (c == '\r' || c == '\n') {
                if (line == "fg") break;
                line.clear();
            } else {
                line += c;
            }
        }
        // The terminal is handed over before SIGCONT; a job that resumed in the background would
        // be stopped again at its next read. The negative pid addresses the whole group.
        tcsetpgrp(STDIN_FILENO, job);
        kill(-job, SIGCONT);
    }
}

}  // namespace

TerminalSession::TerminalSession(const std::string &program, const std::string &work_dir,
                                 const std::string &drives, int run_as, bool under_shell) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "openpty: " << strerror(errno);
        return;
    }
    tcgetattr(slave_, &initial_);
    // Non-blocking, so that drain() returns when nothing is left to read instead of hanging.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    int tell_job[2] = {-1, -1};
    if (under_shell && pipe2(tell_job, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(master_);
        if (login_tty(slave_) != 0) _exit(127);
        // Groups and gid go first, since after setuid the process no longer has the right to
        // change them.
        if (run_as != -1 &&
            (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(run_as)) != 0 ||
             setuid(static_cast<uid_t>(run_as)) != 0))
            _exit(127);
        if (chdir(work_dir.c_str()) != 0) _exit(127);
        setenv("QUADREL_DRIVES", drives.c_str(), 1);
        if (under_shell) run_as_job(program, tell_job[1]);
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    job_ = pid_;
    if (under_shell) {
        // With this copy of the write end still open, the read below would never see end of file
        // if the shell died before telling the job's pid.
        close(tell_job[1]);
        if (read(tell_job[0], &job_, sizeof job_) != sizeof job_) {
            ADD_FAILURE() << "the shell did not start the installer";
            job_ = -1;
        }
        close(tell_job[0]);
    }
}

TerminalSession::~TerminalSession() {
    if (pid_ > 0 && !exited_) {
        // job_ is -1 when the shell did not report a job, and kill with -1 would address every
        // process the test may signal.
        if (job_ > 0 && job_ != pid_) kill(job_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

void TerminalSession::drain() {
    char buf[4096];
    for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return;
        std::string bytes(buf, static_cast<size_t>(n));
        transcript_ += bytes;
        screen_.feed(bytes);
    }
}

// Asleep in a read of its standard input: the installer waits for a key (the
// type-ahead, when it empties it, has been emptied already).
bool TerminalSession::waiting_for_key() const {
    std::ifstream in("/proc/" + std::to_string(job_) + "/syscall");
    std::string number, fd;
    // The file gives the call's number and then its arguments in hexadecimal, so "0x0" is
    // descriptor 0.
    if (in >> number >> fd) return number == std::to_string(SYS_read) && fd == "0x0";
    if (number == "running") return false;
    // Without the system call on show, a sleeping installer waits for a key.
    std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself hold a ')', so the last one counts: in
    // "12 (a) b) S 1" the state is S.
    size_t paren = line.rfind(')');
    return paren != std::string::npos && line.compare(paren, 4, ") S ") == 0;
}

long TerminalSession::read_calls() const {
    std::ifstream in("/proc/" + std::to_string(job_) + "/io");
    std::string key;
    long value;
    while (in >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

bool TerminalSession::wait_for_key() {
    auto end = std::chrono::steady_clock::now() + kTimeout;
    while (std::chrono::steady_clock::now() < end) {
        drain();
        if (waiting_for_key()) {
            // Picks up what was written between the first drain and the moment the installer went
            // to sleep.
            drain();
            return true;
        }
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            exited_ = true;
            drain();
            ADD_FAILURE() << "the installer ended instead of waiting for a key\n" << screen_.dump();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "the installer does not wait for a key\n" << screen_.dump();
    return false;
}

void TerminalSession::type(const std::string &keys) {
    if (exited_ || !wait_for_key()) return;
    // Taken before the write, or the waiting read could return first and its change of the count
    // would go unnoticed.
    long before = read_calls();
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        ADD_FAILURE() << "could not type";
        return;
    }
    // The read that was waiting has returned once the count of reads moves
    // on (or, where the count is not on show, once the keys are taken).
    auto end = std::chrono::steady_clock::now() + kTimeout;
    for (;;) {
        drain();
        int queued = 0;
        if (before >= 0 ? read_calls() != before
                        : ioctl(slave_, FIONREAD, &queued) == 0 && queued == 0)
            break;
        if (std::chrono::steady_clock::now() >= end) {
            ADD_FAILURE() << "the installer does not take the keys";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (before < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void TerminalSession::send_signal(int sig) {
    if (exited_ || !wait_for_key()) return;
    kill(job_, sig);
}

// Does not wait for a key as type() does, since a stopped installer is not the one reading.
void TerminalSession::write_keys(const std::string &bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        ADD_FAILURE() << "could not type";
}

bool TerminalSession::expect_output(const std::string &text, size_t from) {
    auto end = std::chrono::steady_clock::now() + kTimeout;
    for (;;) {
        drain();
        if (transcript_.find(text, from) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "expected \"" << text << "\" in the output\n" << screen_.dump();
    return false;
}

// Looks only at the screen as it stands at each poll; text that is soon overwritten is better
// sought with expect_output(), as the transcript keeps it.
bool TerminalSession::expect(int row, int column, const std::string &text) {
    auto end = std::chrono::steady_clock::now() + kTimeout;
    for (;;) {
        drain();
        if (screen_.text(row, column, static_cast<int>(text.size())) == text) return true;
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "expected \"" << text << "\" at (" << row << ", " << column << ")\n"
                  << screen_.dump();
    return false;
}

int TerminalSession::finish(int expected_signal) {
    auto end = std::chrono::steady_clock::now() + kTimeout;
    while (!exited_) {
        // Draining goes on during the wait, because an installer blocked on a full terminal buffer
        // would never end.
        drain();
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            exited_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            ADD_FAILURE() << "the installer does not end\n" << screen_.dump();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    drain();
    if (!WIFEXITED(status_)) {
        if (!WIFSIGNALED(status_) || WTERMSIG(status_) != expected_signal)
            ADD_FAILURE() << "the installer was killed by signal " << WTERMSIG(status_);
        return -1;
    }
    return WEXITSTATUS(status_);
}

// Asked through the slave end, which the parent holds open, so it also works after the installer
// has ended.
termios TerminalSession::terminal() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

void TerminalSession::set_terminal(const termios &settings) {
    tcsetattr(slave_, TCSANOW, &settings);
}
