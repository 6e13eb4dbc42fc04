// Running quadrel-headless from a test, and reading what it left: the trace,
// standard output, the exit code and the screen.
//
//   headless_options o;
//   o.script = "Enter\nwait 3000\nsnap title.png\nEsc\n";
//   o.seed = 7;
//   headless_result r = run_headless(o);
//   EXPECT_EQ(r.exit_code, 0);
//   EXPECT_TRUE(r.has_text("Press any key to continue."));
//   EXPECT_EQ(r.screen.at(119, 100), 1);
//   screen_image title = r.snap("title.png");
//
// Each run gets a fresh temporary directory as the game's directory (unless
// o.dir names one), with EGAVGA.BGI copied in from the source tree's data/
// when it is there, and the given files. The directory stays until the last
// copy of the result goes away, so tests can read the files the game wrote
// (r.dir). The trace, the key script and the screen file lie beside it, not
// in it. A run that takes longer than o.timeout_s of real time is killed
// (timed_out; the test fails).
//
// For the script language and the trace events see src/platform/headless/headless.h.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// ---- trace ---------------------------------------------------------------------

// A value of a flat JSON object: a string, a whole number or true/false.
struct trace_value {
    enum kind_t { STRING, NUMBER, BOOL } kind = NUMBER;
    std::string s;  // strings are decoded: \u00XX becomes the byte XX
    long long n = 0;
    bool b = false;
};

struct trace_event {
    std::string ev;
    long long t = 0;
    std::map<std::string, trace_value> fields;  // ev and t included

    bool has(const std::string &key) const { return fields.count(key) != 0; }
    // The field as a number (0 when missing or not a number; true counts 1).
    long long num(const std::string &key) const;
    // The field as a string ("" when missing or not a string).
    std::string str(const std::string &key) const;
    bool flag(const std::string &key) const;
};

// Parses one trace line; false when it is not a flat JSON object.
bool parse_trace_line(const std::string &line, trace_event *out);
// Parses JSON Lines text (lines that do not parse are skipped).
std::vector<trace_event> parse_trace(const std::string &text);
std::vector<trace_event> read_trace_file(const std::string &path);

// ---- screen --------------------------------------------------------------------

struct screen_image {
    int width = 0, height = 0;                // 640 x 350 when read
    std::vector<uint8_t> pixels;              // colour indexes, row-major
    std::array<uint8_t, 16> palette_value{};  // the 6-bit EGA value of each register
    std::array<std::array<uint8_t, 3>, 16> rgb{};
    bool ok() const { return width > 0; }
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // How many pixels of the rectangle hold colour c.
    int count(int x, int y, int w, int h, uint8_t c) const;
};

// Reads an indexed PNG written by the driver (width 0 when it cannot).
screen_image read_screen_png(const std::string &path);

// ---- runs ----------------------------------------------------------------------

struct headless_options {
    std::string script;                        // the key script (lines as in headless.h)
    std::optional<uint32_t> seed;              // --seed
    bool speech = false;                       // --speech
    std::optional<uint64_t> max_ms;            // --max-ms
    bool bgi = true;                           // copy data/EGAVGA.BGI in when it exists
    std::vector<std::string> copy;             // files copied into the directory (name kept)
    std::map<std::string, std::string> files;  // name -> bytes written into the directory
    std::string dir;                           // run in this existing directory instead
    std::vector<std::string> args;             // further options
    std::string binary;                        // another driver program (default quadrel-headless)
    int timeout_s = 120;                       // real-time limit
};

struct temp_dir;  // a temporary directory, removed with its contents

struct headless_result {
    int exit_code = -1;  // -1: killed by a signal or timed out
    int signal = 0;      // the signal that ended it, if any
    bool timed_out = false;
    std::vector<trace_event> trace;
    std::string out;      // standard output
    std::string err;      // standard error
    screen_image screen;  // --screen at the end of the run
    std::string dir;      // the game's directory
    std::shared_ptr<temp_dir> keep;

    std::vector<trace_event> events(const std::string &ev) const;
    // The text events (any colour) whose string is s.
    std::vector<trace_event> texts(const std::string &s) const;
    bool has_text(const std::string &s) const { return !texts(s).empty(); }
    // The strings of the speak events, in order.
    std::vector<std::string> spoken() const;
    // The codes of the key events, in order.
    std::vector<int> keys() const;
    // The end reason ("script", "max-ms"), "" when the run did not end so.
    std::string end_reason() const;
    // A picture the script wrote with snap (relative to the game's directory).
    screen_image snap(const std::string &name) const;
    // A file of the game's directory ("" and *found false when missing).
    std::string file(const std::string &name, bool *found = nullptr) const;
};

headless_result run_headless(const headless_options &o);

// ---- interactive runs (--keys - --trace -) -----------------------------------

// Drives the game like a player: read the trace up to the next idle event,
// look at it, send a script line, and so on.
//   headless_session s(o);         // o.script is ignored
//   auto ev = s.until_idle();      // the events up to the idle (excluded)
//   s.send("Enter");
//   headless_result r = s.finish();  // closes the input: the run ends
class headless_session {
  public:
    explicit headless_session(const headless_options &o);
    ~headless_session();
    headless_session(const headless_session &) = delete;
    headless_session &operator=(const headless_session &) = delete;

    // Events up to the next idle event, or to the end of the trace (then
    // running() is false). Gives up after the options' timeout.
    std::vector<trace_event> until_idle();
    void send(const std::string &line);
    bool running() const { return running_; }
    // Closes the script, waits for the end and collects what the run left.
    headless_result finish();

  private:
    headless_result result_;
    std::string base_;
    int pid_ = -1, in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
    std::string pending_;
    bool running_ = true;
    int timeout_s_ = 120;
    bool read_line(std::string *line);
};

// The source tree (for data files) and the driver program.
std::string quadrel_source_dir();
std::string quadrel_headless_bin();
