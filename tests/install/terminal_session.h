// Runs the installer in a pseudo-terminal: keys are typed into it, and what it
// writes is read as an 80 x 25 text screen by a small terminal emulator that
// knows exactly the sequences the installer emits. Under a shell, the
// installer is a job with job control: when it stops, the shell says
// "[1]+  Stopped" and waits for "fg" and Enter to continue it, as a login
// shell would (it leaves the terminal's settings alone).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>

struct TextScreen {
    char cells[25][80];
    int row = 0, column = 0;
    bool wrap_pending = false;
    std::string unknown;  // control characters and sequences it did not know

    TextScreen();
    void feed(const std::string &bytes);
    // `n` characters from (row, column); the rest of the row when n < 0.
    std::string text(int row, int column, int n = -1) const;
    std::string dump() const;

  private:
    std::string pending_;  // an escape sequence not yet complete
    void clear();
    void line_feed();
    void put(char c);
    void sequence(const std::string &seq);
};

class TerminalSession {
  public:
    // Starts `program` in `work_dir` with QUADREL_DRIVES set to `drives`, as
    // the user `run_as` when that is not -1 (a test running as root).
    TerminalSession(const std::string &program, const std::string &work_dir,
                    const std::string &drives, int run_as = -1, bool under_shell = false);
    ~TerminalSession();

    // Waits until the installer waits for a key, then types `keys` and waits
    // until it has taken them.
    void type(const std::string &keys);
    // Waits until the installer waits for a key, then sends it `sig`.
    void send_signal(int sig);
    // Writes bytes into the terminal at once, for whoever reads it (the
    // shell of a stopped installer).
    void write_keys(const std::string &bytes);
    // Waits until the output from byte `from` on holds `text`; false after a
    // timeout.
    bool expect_output(const std::string &text, size_t from = 0);
    // Waits until the screen shows `text` at (row, column); false after a
    // timeout (the failure is reported with the screen).
    bool expect(int row, int column, const std::string &text);
    // Waits for the installer to end; its exit code, or -1 (a failure unless
    // it was ended by expected_signal).
    int finish(int expected_signal = 0);

    const TextScreen &screen() const { return screen_; }
    const std::string &transcript() const { return transcript_; }
    // The terminal settings as the installer left them, and as they were.
    termios terminal() const;
    void set_terminal(const termios &settings);
    const termios &initial_terminal() const { return initial_; }

  private:
    pid_t pid_ = -1;  // the process started in the terminal
    pid_t job_ = -1;  // the installer: that one, or the job of its shell
    int master_ = -1, slave_ = -1;
    termios initial_{};
    TextScreen screen_;
    std::string transcript_;
    bool exited_ = false;
    int status_ = 0;

    void drain();
    bool waiting_for_key() const;
    long read_calls() const;
    bool wait_for_key();
};
