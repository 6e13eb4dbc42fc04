// Running quadrel-headless from tests (see headless_run.h).
#include "support/headless_run.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

#ifndef QUADREL_HEADLESS_BIN
#define QUADREL_HEADLESS_BIN "quadrel-headless"
#endif
#ifndef QUADREL_SOURCE_DIR
#define QUADREL_SOURCE_DIR "."
#endif

std::string quadrel_source_dir() { return QUADREL_SOURCE_DIR; }
std::string quadrel_headless_bin() { return QUADREL_HEADLESS_BIN; }

namespace {

// Gives the file's bytes unchanged. A file that can't be opened and an empty one both give "", so
// a caller that must tell them apart passes found; the others pass nullptr.
std::string slurp(const std::string &path, bool *found) {
    std::ifstream f(path, std::ios::binary);
    if (found) *found = static_cast<bool>(f);
    if (!f) return "";
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool spit(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // The length comes from the string, not from a terminator, so NUL bytes inside the data are
    // written too.
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

}  // namespace

// ---- trace parsing -----------------------------------------------------------

long long trace_event::num(const std::string &key) const {
    // A missing key, a string and a real 0 all come out as 0; has() tells a missing key from the
    // rest.
    auto it = fields.find(key);
    if (it == fields.end()) return 0;
    if (it->second.kind == trace_value::NUMBER) return it->second.n;
    if (it->second.kind == trace_value::BOOL) return it->second.b ? 1 : 0;
    return 0;
}

std::string trace_event::str(const std::string &key) const {
    auto it = fields.find(key);
    return it != fields.end() && it->second.kind == trace_value::STRING ? it->second.s : "";
}

// Goes through num(), so any nonzero number is true, while a string field is false even if its
// text is "true".
bool trace_event::flag(const std::string &key) const { return num(key) != 0; }

namespace {

// A cursor over one line: each method moves i past what it accepts. Nothing backs up after a
// failure, so a false result must end the parse. s is a reference, so the line has to outlive the
// reader.
struct json_reader {
    const std::string &s;
    size_t i = 0;
    void blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) i++;
    }
    // Blanks are skipped even when c isn't there, so a failed eat(',') still leaves i on the next
    // real character for the eat('}') that follows it.
    bool eat(char c) {
        blanks();
        if (i < s.size() && s[i] == c) {
            i++;
            return true;
        }
        return false;
    }
    static void put_code_point(std::string &out, unsigned cp) {
        if (cp < 0x100) {
            out += static_cast<char>(cp);  // the trace writes a byte as \u00XX
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Decodes a quoted string into out and leaves i just after the closing quote. An unknown
    // escape, a cut-off escape or a missing closing quote fails, and out may then hold the part
    // read so far.
    bool string(std::string *out) {
        if (!eat('"')) return false;
        out->clear();
        while (i < s.size()) {
            char c = s[i++];
            if (c == '"') return true;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (i >= s.size()) return false;
            char e = s[i++];
            switch (e) {
                case '"':
                    *out += '"';
                    break;
                case '\\':
                    *out += '\\';
                    break;
                case '/':
                    *out += '/';
                    break;
                case 'b':
                    *out += '\b';
                    break;
                case 'f':
                    *out += '\f';
                    break;
                case 'n':
                    *out += '\n';
                    break;
                case 'r':
                    *out += '\r';
                    break;
                case 't':
                    *out += '\t';
                    break;
                case 'u': {
                    // All four digits must be present before the loop reads them, since the loop
                    // itself doesn't check the end of the line.
                    if (i + 4 > s.size()) return false;
                    unsigned cp = 0;
                    for (int k = 0; k < 4; k++) {
                        char h = s[i++];
                        // Each digit shifts the earlier ones up by four bits: 00e9 runs through 0,
                        // 0, 14 and 14 * 16 + 9 = 233.
                        cp <<= 4;
                        if (h >= '0' && h <= '9')
                            cp |= static_cast<unsigned>(h - '0');
                        else if (h >= 'a' && h <= 'f')
                            cp |= static_cast<unsigned>(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F')
                            cp |= static_cast<unsigned>(h - 'A' + 10);
                        else
                            return false;
                    }
                    put_code_point(*out, cp);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }
    // Picks the kind from the first character. Nested objects, arrays and null match no case and
    // end up in the number branch, which refuses them because it finds no digit.
    bool value(trace_value *v) {
        blanks();
        if (i >= s.size()) return false;
        if (s[i] == '"') {
            v->kind = trace_value::STRING;
            return string(&v->s);
        }
        // compare() stops at the end of the string, so a line cut off inside the word just doesn't
        // match.
        if (s.compare(i, 4, "true") == 0) {
            v->kind = trace_value::BOOL;
            v->b = true;
            i += 4;
            return true;
        }
        if (s.compare(i, 5, "false") == 0) {
            v->kind = trace_value::BOOL;
            v->b = false;
            i += 5;
            return true;
        }
        size_t start = i;
        if (s[i] == '-') i++;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++;
        // Refuses an empty run of digits and a lone minus sign. A fraction such as 1.5 passes here
        // as 1, but the caller then meets the point where it wants a comma or a brace and rejects
        // the line.
        if (i == start || (i == start + 1 && s[start] == '-')) return false;
        v->kind = trace_value::NUMBER;
        // strtoll stops by itself at the first character that isn't a digit, so the number needn't
        // be cut out first. Values beyond long long are clamped to its limits.
        v->n = std::strtoll(s.c_str() + start, nullptr, 10);
        return true;
    }
};

}  // namespace

bool parse_trace_line(const std::string &line, trace_event *out) {
    json_reader r{line};
    *out = trace_event{};
    if (!r.eat('{')) return false;
    // An empty object is accepted here, because the loop below demands at least one key.
    if (!r.eat('}')) {
        do {
            std::string key;
            trace_value v;
            // A comma must be followed by another key, so a trailing comma fails the line. On
            // failure out may keep the fields read before it; parse_trace and the session code
            // drop such an event.
            if (!r.string(&key) || !r.eat(':') || !r.value(&v)) return false;
            // When a key is repeated, the last value wins.
            out->fields[key] = v;
        } while (r.eat(','));
        if (!r.eat('}')) return false;
    }
    // Copies of two fields for quick access. Without them in the line, ev is "" and t is 0, and
    // the line still counts as parsed.
    out->ev = out->str("ev");
    out->t = out->num("t");
    return true;
}

std::vector<trace_event> parse_trace(const std::string &text) {
    std::vector<trace_event> events;
    std::istringstream in(text);
    std::string line;
    // getline also returns a last line without a newline, so a record cut short when the driver
    // was killed reaches the parser, fails there and is skipped.
    while (std::getline(in, line)) {
        trace_event e;
        if (parse_trace_line(line, &e)) events.push_back(std::move(e));
    }
    return events;
}

std::vector<trace_event> read_trace_file(const std::string &path) {
    return parse_trace(slurp(path, nullptr));
}

// ---- screen pictures ---------------------------------------------------------

int screen_image::count(int x, int y, int w, int h, uint8_t c) const {
    int n = 0;
    // at() doesn't check its bounds, so the rectangle must lie inside the picture. A width or
    // height of zero counts nothing.
    for (int yy = y; yy < y + h; yy++) {
        for (int xx = x; xx < x + w; xx++) n += at(xx, yy) == c;
    }
    return n;
}

namespace {

// The 6-bit EGA value whose RGB this is (each channel one of 00, 55, AA, FF).
uint8_t ega_value_of(const std::array<uint8_t, 3> &rgb) {
    // Each channel has a strong bit (AA) and a weak one (55), and FF sets both. For AA 55 00, red
    // sets bit 2 and green sets bit 4, giving 4 + 16 = 20.
    auto bits = [](uint8_t level, int low, int high) {
        int lo = (level == 0xAA || level == 0xFF) ? 1 : 0;  // two thirds
        int hi = (level == 0x55 || level == 0xFF) ? 1 : 0;  // one third
        return (lo << low) | (hi << high);
    };
    return static_cast<uint8_t>(bits(rgb[0], 2, 5) | bits(rgb[1], 1, 4) | bits(rgb[2], 0, 3));
}

bool read_png_rows(FILE *f, screen_image *img) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // libpng reports errors by jumping back here, so any failure in the calls below, such as a
    // truncated file, arrives at this cleanup and returns false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // Only 8-bit palette pictures pass, which makes a pixel exactly one byte and lets rows be read
    // straight into pixels. The size limit bounds the allocation below.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
        png_get_bit_depth(png, info) != 8 || w == 0 || h == 0 || w > 4096 || h > 4096) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_colorp colours = nullptr;
    int ncolours = 0;
    png_get_PLTE(png, info, &colours, &ncolours);
    // screen_image has 16 palette entries: further colours in the file are ignored, and missing
    // ones stay zero.
    for (int i = 0; i < 16 && i < ncolours; i++) {
        img->rgb[i] = {colours[i].red, colours[i].green, colours[i].blue};
        img->palette_value[i] = ega_value_of(img->rgb[i]);
    }
    img->pixels.assign(static_cast<size_t>(w) * h, 0);
    // Rows lie w bytes apart with no padding, the same layout that at() indexes.
    for (png_uint_32 y = 0; y < h; y++) png_read_row(png, img->pixels.data() + y * w, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // The size is set last, after everything has been read, because ok() judges the picture by its
    // width.
    img->width = static_cast<int>(w);
    img->height = static_cast<int>(h);
    return true;
}

}  // namespace

screen_image read_screen_png(const std::string &path) {
    screen_image img;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return img;
    // A failed read may already have filled the palette or the pixels, so the picture is replaced
    // by an empty one.
    if (!read_png_rows(f, &img)) img = screen_image{};
    std::fclose(f);
    return img;
}

// ---- runs ----------------------------------------------------------------------

struct temp_dir {
    std::string path;
    temp_dir() {
        const char *tmp = std::getenv("TMPDIR");
        // An empty TMPDIR is treated like an unset one.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quadrel-run-XXXXXX";
        // mkdtemp replaces the X's in the string's own buffer. If it fails, path stays empty and
        // the destructor removes nothing.
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~temp_dir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

std::vector<trace_event> headless_result::events(const std::string &ev) const {
    std::vector<trace_event> out;
    for (const trace_event &e : trace) {
        if (e.ev == ev) out.push_back(e);
    }
    return out;
}

std::vector<trace_event> headless_result::texts(const std::string &s) const {
    std::vector<trace_event> out;
    for (const trace_event &e : trace) {
        // The whole string must match; a text that merely contains s isn't found.
        if (e.ev == "text" && e.str("s") == s) out.push_back(e);
    }
    return out;
}

std::vector<std::string> headless_result::spoken() const {
    std::vector<std::string> out;
    for (const trace_event &e : trace) {
        if (e.ev == "speak") out.push_back(e.str("s"));
    }
    return out;
}

std::vector<int> headless_result::keys() const {
    std::vector<int> out;
    for (const trace_event &e : trace) {
        if (e.ev == "key") out.push_back(static_cast<int>(e.num("code")));
    }
    return out;
}

std::string headless_result::end_reason() const {
    // The first end event decides. A run that was killed before writing one gives "".
    for (const trace_event &e : trace) {
        if (e.ev == "end") return e.str("reason");
    }
    return "";
}

screen_image headless_result::snap(const std::string &name) const {
    return read_screen_png(dir + "/" + name);
}

std::string headless_result::file(const std::string &name, bool *found) const {
    return slurp(dir + "/" + name, found);
}

namespace {

// Sets up the directories and files of a run; returns the driver's arguments.
std::vector<std::string> prepare(const headless_options &o, headless_result *r, std::string *base,
                                 bool interactive) {
    // Shared by every copy of the result, so the directory goes away with the last of them.
    r->keep = std::make_shared<temp_dir>();
    *base = r->keep->path;
    // A directory named by the caller is used in place and isn't removed afterwards, as it lies
    // outside temp_dir's care. The driver's own files still go to base.
    if (!o.dir.empty()) {
        r->dir = o.dir;
    } else {
        r->dir = *base + "/game";
        fs::create_directory(r->dir);
    }
    // Copy errors land in ec and are ignored, so a missing source shows up only as a file the game
    // can't find.
    std::error_code ec;
    std::string bgi = quadrel_source_dir() + "/data/EGAVGA.BGI";
    if (o.bgi && fs::exists(bgi)) {
        fs::copy_file(bgi, r->dir + "/EGAVGA.BGI", fs::copy_options::overwrite_existing, ec);
    }
    for (const std::string &c : o.copy) {
        fs::copy_file(c, r->dir + "/" + fs::path(c).filename().string(),
                      fs::copy_options::overwrite_existing, ec);
    }
    // Written after the copies, so an entry in files replaces a copied file of the same name.
    for (const auto &[name, bytes] : o.files) spit(r->dir + "/" + name, bytes);

    std::vector<std::string> args = {o.binary.empty() ? quadrel_headless_bin() : o.binary};
    if (interactive) {
        // A dash makes the driver take keys from standard input and write the trace to standard
        // output, the two pipes that headless_session holds.
        args.insert(args.end(), {"--keys", "-", "--trace", "-"});
    } else {
        spit(*base + "/keys.txt", o.script);
        args.insert(args.end(), {"--keys", *base + "/keys.txt", "--trace", *base + "/trace.jsonl"});
    }
    args.insert(args.end(), {"--screen", *base + "/screen.png"});
    if (o.seed) args.insert(args.end(), {"--seed", std::to_string(*o.seed)});
    if (o.speech) args.push_back("--speech");
    if (o.max_ms) args.insert(args.end(), {"--max-ms", std::to_string(*o.max_ms)});
    // The caller's options come last, after those built from the other fields.
    args.insert(args.end(), o.args.begin(), o.args.end());
    return args;
}

// Starts the driver in dir with the given descriptors as its standard files.
int spawn(const std::vector<std::string> &args, const std::string &dir, int in, int out, int err) {
    // The pointers refer to the strings in args, which must live until execv; execv also needs the
    // null at the end.
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The child leaves with _exit, so it neither flushes the stdio buffers copied from the
        // test nor runs its exit handlers. Code 126 means the directory couldn't be entered, 127
        // that the program couldn't be started.
        if (chdir(dir.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the child at most until the deadline, then kills it.
void reap(int pid, std::chrono::steady_clock::time_point deadline, headless_result *r) {
    int status = 0;
    for (;;) {
        // WNOHANG makes this a poll, repeated about every millisecond, so that the deadline can be
        // checked between tries.
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) return;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // This wait collects the killed child, so no zombie is left behind.
            waitpid(pid, &status, 0);
            r->timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // After a timeout exit_code stays -1, even if the child managed to exit by itself just before
    // the kill. A killed child reports SIGKILL in signal.
    if (WIFEXITED(status) && !r->timed_out) {
        r->exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r->signal = WTERMSIG(status);
    }
}

// Call it only once the child has ended, or the files may still be incomplete.
void collect(const std::string &base, headless_result *r) {
    r->err = slurp(base + "/err.txt", nullptr);
    r->screen = read_screen_png(base + "/screen.png");
}

}  // namespace

headless_result run_headless(const headless_options &o) {
    headless_result r;
    std::string base;
    std::vector<std::string> args = prepare(o, &r, &base, false);
    int in = open("/dev/null", O_RDONLY);
    int out = open((base + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((base + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int pid = spawn(args, r.dir, in, out, err);
    // The child has its own copies of these descriptors, so the parent can drop them at once.
    close(in);
    close(out);
    close(err);
    // If fork failed there is nothing to wait for, and the result keeps its exit code of -1.
    if (pid > 0) {
        reap(pid, std::chrono::steady_clock::now() + std::chrono::seconds(o.timeout_s), &r);
    }
    r.out = slurp(base + "/out.txt", nullptr);
    r.trace = read_trace_file(base + "/trace.jsonl");
    collect(base, &r);
    return r;
}

// ---- interactive runs ------------------------------------------------------------

headless_session::headless_session(const headless_options &o) : timeout_s_(o.timeout_s) {
    std::vector<std::string> args = prepare(o, &result_, &base_, true);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        running_ = false;
        return;
    }
    err_fd_ = open((base_ + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The parent's ends must not leak into the child.
    fcntl(in[1], F_SETFD, FD_CLOEXEC);
    // If the child kept the write end of its own input, closing in_fd_ would never show it an end
    // of file. The copies dup2 makes for it don't carry this flag.
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    pid_ = spawn(args, result_.dir, in[0], out[1], err_fd_);
    close(in[0]);
    // As long as the parent held this end open, read_line could never see the end of the trace.
    close(out[1]);
    close(err_fd_);
    err_fd_ = -1;
    in_fd_ = in[1];
    out_fd_ = out[0];
    // Holds for the whole test process: writing to a driver that has gone then returns an error,
    // which send() turns into running_ = false, instead of killing the test.
    signal(SIGPIPE, SIG_IGN);
}

// After finish() only out_fd_ is still open. Otherwise the child is killed and collected here,
// before result_ is destroyed and can take the directory with it.
headless_session::~headless_session() {
    if (in_fd_ >= 0) close(in_fd_);
    if (out_fd_ >= 0) close(out_fd_);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Returns one line without its newline. Bytes read beyond it wait in pending_: after "a\nb" the
// call gives "a" and keeps "b". Each call gets the full timeout afresh.
bool headless_session::read_line(std::string *line) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s_);
    for (;;) {
        size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            *line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result_.timed_out = true;
            return false;
        }
        pollfd p{out_fd_, POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        // Nothing arrived in time; the check at the top of the loop then reports the timeout.
        if (n <= 0) continue;
        char buf[4096];
        ssize_t got = read(out_fd_, buf, sizeof buf);
        // At the end of the trace an unfinished last line stays in pending_ and isn't delivered.
        if (got <= 0) return false;
        pending_.append(buf, static_cast<size_t>(got));
    }
}

std::vector<trace_event> headless_session::until_idle() {
    std::vector<trace_event> out;
    std::string line;
    while (running_ && read_line(&line)) {
        trace_event e;
        if (!parse_trace_line(line, &e)) continue;
        // The session's trace also keeps the idle event, which the returned list leaves out.
        result_.trace.push_back(e);
        if (e.ev == "idle") return out;
        out.push_back(e);
    }
    // Reached at the end of the trace, on a timeout or after a failed send; from then on each call
    // returns an empty list at once.
    running_ = false;
    return out;
}

void headless_session::send(const std::string &line) {
    std::string l = line + "\n";
    if (in_fd_ >= 0 && write(in_fd_, l.data(), l.size()) < 0) running_ = false;
}

headless_result headless_session::finish() {
    // Closing the input comes first: the driver, seeing no more keys, can end, and only then does
    // the loop below reach the end of the trace.
    if (in_fd_ >= 0) {
        close(in_fd_);
        in_fd_ = -1;
    }
    std::string line;
    // The trace is drained before waiting for the child, which could otherwise block on a full
    // pipe and never exit.
    while (read_line(&line)) {
        trace_event e;
        if (parse_trace_line(line, &e)) result_.trace.push_back(e);
    }
    running_ = false;
    if (pid_ > 0) {
        reap(pid_, std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s_), &result_);
        // Tells the destructor that the child has been collected, so it doesn't signal a process
        // number that may be in use again.
        pid_ = -1;
    }
    // Standard output carries the trace here, so the game's own output is put together from the
    // stdout events.
    for (const trace_event &e : result_.trace) {
        if (e.ev == "stdout") result_.out += e.str("s");
    }
    collect(base_, &result_);
    return result_;
}
