// Shared pieces of the robustness tests: a small reproducible random
// generator, random key scripts, the real data files, and the check that a
// run ended cleanly (no crash, no hang, no sanitizer report).
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game_data_files.h"
#include "support/headless_run.h"

namespace robust {

// splitmix64: the same numbers on every machine and every run.
struct rng {
    uint64_t state;
    explicit rng(uint64_t seed) : state(seed ^ 0xD1B54A32D192ED03ull) { state = next(); }
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (n > 0)
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    // lo .. hi inclusive
    int range(int lo, int hi) {
        return lo + static_cast<int>(below(static_cast<uint32_t>(hi - lo + 1)));
    }
    bool chance(int percent) { return below(100) < static_cast<uint32_t>(percent); }
};

// The names of the game's data files in data/ of the source tree.
inline const std::vector<std::string> &data_file_names() {
    static const std::vector<std::string> names = {GAME_DATA_FILE_NAMES};
    return names;
}

inline std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The real content, name -> bytes (read once).
inline const std::map<std::string, std::string> &real_data() {
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> m;
        for (const auto &n : data_file_names()) m[n] = slurp(quadrel_source_dir() + "/data/" + n);
        return m;
    }();
    return files;
}

inline bool have_real_data() {
    for (const auto &[name, bytes] : real_data())
        if (bytes.empty()) return false;
    return true;
}

// The set-up form typed from cell 0 of an empty form: the rounds and
// questions fields and the names (Down goes on to the next name field).
inline std::string form_script(int rounds, int questions, const std::vector<std::string> &names) {
    std::string s = "type " + std::to_string(rounds) + " " + std::to_string(questions) + " ";
    for (size_t i = 0; i < names.size(); i++) {
        if (i == 0)
            s += names[i] + "\n";
        else
            s += "Down\ntype " + names[i] + "\n";
    }
    return s + "Enter\ny\n";
}

// A random but reproducible stream of player keys: mostly answers (Y/N),
// stops and continues, some digits, letters, Enter, arrows, the function
// keys, Esc, Backspace and spaces, and waits of every length, a few long
// enough for the 20- and 30-second clocks to run out.
inline std::string random_keys(rng &r, int items) {
    static const char *named[] = {"Enter", "Left", "Right", "Up",        "Down",  "F1",   "F2",
                                  "F9",    "F10",  "Esc",   "Backspace", "Space", "Home", "Tab"};
    std::string s;
    for (int i = 0; i < items; i++) {
        int pick = static_cast<int>(r.below(100));
        if (r.chance(3)) {
            // a snake of X presses over a 5-square-wide strip of rows: enough
            // distinct squares for the bonus board's 25
            for (int row = 0; row < 6; row++)
                for (int col = 0; col < 5; col++) {
                    s += "x\n";
                    s += col < 4 ? (row % 2 ? "Left\n" : "Right\n") : "Down\n";
                }
            continue;
        }
        if (pick < 12) {
            int w = r.chance(15) ? r.range(20000, 36000) : r.range(0, 2500);
            s += "wait " + std::to_string(w) + "\n";
        }
        pick = static_cast<int>(r.below(100));
        if (pick < 40) {
            const char *yn[] = {"y", "n", "Y", "N"};
            s += std::string(yn[r.below(4)]) + "\n";
        } else if (pick < 50) {
            s += std::string(1, static_cast<char>('0' + r.below(10))) + "\n";
        } else if (pick < 62) {
            s += std::string(1, static_cast<char>('a' + r.below(26))) + "\n";
        } else if (pick < 66) {
            s += "x\n";
        } else if (pick < 68) {
            // a word typed at once (puzzle answers, names)
            std::string w;
            int len = r.range(1, 12);
            for (int k = 0; k < len; k++)
                w += r.chance(15) ? ' ' : static_cast<char>('a' + r.below(26));
            s += "type " + w + "\n";
        } else if (pick < 70) {
            char c = "!,.-/?*~#"[r.below(9)];
            s += c == '#' ? std::string("type #\n") : std::string(1, c) + "\n";
        } else {
            s += std::string(named[r.below(sizeof named / sizeof *named)]) + "\n";
        }
        if (r.chance(3))
            s += "+" + std::string(r.chance(50) ? "Enter" : "y") + "\n";  // typed ahead
    }
    return s;
}

// What went wrong in a run, "" when it ended cleanly: exit status 0 by the
// end of the script, the --max-ms limit or the game's own exit with code 0,
// no signal, no real-time timeout, no sanitizer report.
inline std::string run_fault(const headless_result &r) {
    std::string why;
    if (r.timed_out) why += "timed out (hang); ";
    if (r.signal != 0) why += "killed by signal " + std::to_string(r.signal) + "; ";
    // A font file the game cannot use is a start-up failure: it says so and
    // ends in order, with status 1.
    bool startup_failure =
        r.exit_code == 1 && r.out == "Enhanced Graphics Adapter error.\nAborting...\n";
    if (r.exit_code != 0 && !startup_failure)
        why += "exit status " + std::to_string(r.exit_code) + "; ";
    for (const char *marker :
         {"AddressSanitizer", "UndefinedBehaviorSanitizer", "runtime error:", "LeakSanitizer"})
        if (r.err.find(marker) != std::string::npos)
            why += std::string("sanitizer report (") + marker + "); ";
    bool exited = false;
    for (const auto &e : r.events("exit"))
        if (e.num("code") == (startup_failure ? 1 : 0)) exited = true;
    if (!exited && r.end_reason() != "script" && r.end_reason() != "max-ms")
        why += "no clean end in the trace; ";
    if (!why.empty()) {
        std::string err = r.err.size() > 3000 ? r.err.substr(0, 3000) + "..." : r.err;
        why += "\nstderr:\n" + err;
    }
    return why;
}

// Keeps the files and script of a failing case where the developer can rerun
// it by hand: quadrel-headless --keys keys.txt in that directory.
inline std::string keep_case(const std::string &name,
                             const std::map<std::string, std::string> &files,
                             const std::string &script, const std::vector<std::string> &args) {
    std::string safe = name;
    for (auto &c : safe)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    std::string dir = "/tmp/quadrel-robust-" + safe;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const auto &[n, b] : files) {
        std::ofstream f(dir + "/" + n, std::ios::binary | std::ios::trunc);
        f.write(b.data(), static_cast<std::streamsize>(b.size()));
    }
    std::ofstream(dir + "/keys.txt") << script;
    std::string cmd = "cd " + dir + " && quadrel-headless --keys keys.txt";
    for (const auto &a : args) cmd += " " + a;
    return cmd;
}

}  // namespace robust
