// The listening mode, played by a player who cannot see: a bot that hears
// only the spoken texts of the trace plays a whole two-player game with the
// real data, from the set-up form to the hall of fame. It answers from the
// question source, solves the fill-in phrase from the letters it hears when
// only one phrase fits, and its game is the same game, key for key, as the
// one the driver plays with the same keys and the mode off.
#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/headless_run.h"

namespace {

std::string data_file(const std::string &name) { return quadrel_source_dir() + "/data/" + name; }

std::vector<std::string> lines_of(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The question source: each question's spoken form to its right answer's.
std::map<std::string, std::string> spoken_answers() {
    std::map<std::string, std::string> answers;
    std::string question, answer;
    char last = 0;
    auto flush = [&] {
        if (!question.empty()) answers[question] = answer;
        question.clear();
        answer.clear();
    };
    for (const std::string &line : lines_of(data_file("questions.txt"))) {
        if (line.rfind("Q: ", 0) == 0) {
            flush();
            question = line.substr(3);
            last = 'Q';
        } else if (line.rfind("A: ", 0) == 0) {
            answer = line.substr(3);
            last = 'A';
        } else if (line.rfind("say: ", 0) == 0) {
            if (last == 'Q') question = line.substr(5);
            if (last == 'A') answer = line.substr(5);
        } else if (line.rfind("W: ", 0) == 0) {
            last = 'W';
        }
    }
    flush();
    return answers;
}

struct labelled {
    std::string category, type, answer;
};

// "CATEGORY  TYPE  answer" lines (after skip words), as the source files hold them.
std::vector<labelled> labelled_lines(const std::string &file, int skip) {
    std::vector<labelled> out;
    for (const std::string &line : lines_of(data_file(file))) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string word;
        for (int i = 0; i < skip; i++) in >> word;
        labelled l;
        in >> l.category >> l.type;
        std::getline(in >> std::ws, l.answer);
        out.push_back(l);
    }
    return out;
}

// "blank blank, e blank" against a phrase: every heard letter in its place.
bool fits(const std::string &pattern, const std::string &phrase) {
    std::string heard;  // one character per letter: '?' or the letter, ' ' between words
    std::istringstream in(pattern);
    for (std::string w; in >> w;) {
        bool word_end = w.back() == ',';
        if (word_end) w.pop_back();
        heard += w == "blank" ? '?' : char(std::toupper(uint8_t(w[0])));
        if (word_end) heard += ' ';
    }
    if (heard.size() != phrase.size()) return false;
    for (size_t i = 0; i < phrase.size(); i++) {
        char p = char(std::toupper(uint8_t(phrase[i])));
        if (heard[i] == '?' ? p == ' ' : heard[i] != p) return false;
    }
    return true;
}

// What the bot heard, and the keys it sent.
struct listener {
    std::map<std::string, std::string> answers = spoken_answers();
    std::vector<labelled> phrases = labelled_lines("phrases.txt", 0);
    std::vector<labelled> pictures = labelled_lines("pictures.txt", 1);
    std::string question, offered, fill_labels, picture_labels, pattern;
    bool heard_is_it = false;
    std::vector<std::string> said, sent;

    void hear(const std::string &s) {
        said.push_back(s);
        if (answers.count(s)) question = s;
        if (heard_is_it) offered = s;
        heard_is_it = s == "is it ";
        auto after = [&](const std::string &head, std::string *out) {
            size_t at = s.find(head);
            if (at == std::string::npos) return;
            std::string rest = s.substr(at + head.size());
            *out = rest.substr(0, rest.find('.'));
        };
        after("The fill-in: ", &fill_labels);
        after("The picture: ", &picture_labels);
        after(" words: ", &pattern);
        after(" word: ", &pattern);
    }
    // The one answer among the labelled lines that fits, or "".
    std::string only(const std::vector<labelled> &all, const std::string &labels,
                     const std::string &phrase_pattern) const {
        std::string found;
        int count = 0;
        for (const labelled &l : all) {
            if (l.category + ", " + l.type != labels) continue;
            if (!phrase_pattern.empty() && !fits(phrase_pattern, l.answer)) continue;
            found = l.answer;
            count++;
        }
        return count == 1 ? found : "";
    }
    std::string phrase() const { return only(phrases, fill_labels, pattern); }
    std::string picture() const { return only(pictures, picture_labels, ""); }
};

bool starts(const std::string &s, const char *head) { return s.rfind(head, 0) == 0; }

// A fresh game folder: the real data files and a set-up form to change.
std::string game_dir(const std::string &base, const char *name) {
    std::string dir = base + "/" + name;
    std::filesystem::create_directories(dir);
    for (const char *f :
         {"ques.db", "quesph.db", "picture.ndx", "picture.db", "fillin.db", "EGAVGA.BGI"})
        std::filesystem::copy_file(data_file(f), dir + "/" + f);
    std::string form = "3 5 Someone";
    form.resize(44, ' ');
    std::ofstream(dir + "/playcfg.dat", std::ios::binary) << form;
    return dir;
}

// Every event but the idle ones (an interactive run's own), one line each.
std::vector<std::string> trace_lines(const std::vector<trace_event> &trace) {
    std::vector<std::string> out;
    for (const trace_event &e : trace) {
        if (e.ev == "idle") continue;
        std::string line;
        for (const auto &[key, v] : e.fields)
            line += key + "=" +
                    (v.kind == trace_value::STRING ? "\"" + v.s + "\""
                                                   : std::to_string(v.n + (v.b ? 1 : 0))) +
                    " ";
        out.push_back(line);
    }
    return out;
}

class Listening : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quadrel-listen-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    std::string base_;
};

TEST_F(Listening, APlayerWhoCannotSeePlaysAWholeGameByEar) {
    headless_options o;
    o.dir = game_dir(base_, "by-ear");
    o.seed = 28;
    o.speech = true;
    o.bgi = false;
    o.args = {"--listen"};
    listener l;
    std::deque<std::string> queue = {"Space"};
    std::string prompt;  // the game's last question to the player, not yet answered
    bool asked_where = false, set_up = false, ended = false;
    headless_result by_ear;
    {
        headless_session s(o);
        for (int step = 0; step < 3000 && s.running(); step++) {
            for (const auto &e : s.until_idle())
                if (e.ev == "speak") {
                    std::string t = e.str("s");
                    l.hear(t);
                    if (t == "press enter when finished." || t == "Are you finished?" ||
                        t == "Press any key to continue." || t == "Press any key to begin." ||
                        starts(t, "Do you want to") || starts(t, "Enter the answer") ||
                        t == "Are you satisfied with your selections?" ||
                        starts(t, "Thanks for playing.") ||
                        t == "Press X to select, D select square." ||
                        (l.heard_is_it == false && !l.offered.empty() && t == l.offered))
                        prompt = t;
                }
            if (!s.running()) break;
            if (queue.empty()) {
                if (prompt == "press enter when finished." && !set_up) {
                    // The form, field by field as it is heard: one round, one
                    // square a turn, Ann and Bob; then each field heard back.
                    set_up = true;
                    queue = {"Where",
                             "type 1 ",
                             "type 1 ",
                             "type Ann       ",
                             "type Bob       ",
                             "type                     ",
                             "Down",
                             "Down",
                             "Down",
                             "Down",
                             "Enter"};
                } else if (prompt == "press enter when finished.") {
                    break;  // the form again after the end: not asked for
                } else if (prompt == "Are you finished?" ||
                           prompt == "Are you satisfied with your selections?") {
                    queue = {"y"};
                } else if (!prompt.empty() && prompt == l.offered) {
                    queue = {l.answers[l.question] == l.offered ? "y" : "n"};
                } else if (prompt == "Press any key to continue." && !asked_where) {
                    asked_where = true;  // the first board: where are we?
                    queue = {"Where", "Again", "Space"};
                } else if (prompt == "Press any key to continue." ||
                           prompt == "Press any key to begin.") {
                    queue = {"Space"};
                } else if (prompt == "Do you want to solve the fill-in puzzle?") {
                    queue = {l.phrase().empty() ? "n" : "y"};
                } else if (starts(prompt, "Do you want to")) {
                    queue = {"n"};
                } else if (prompt == "Enter the answer to the fill-in puzzle.") {
                    std::string p = l.phrase();
                    queue = {"type " + (p.empty() ? std::string("x") : p), "Enter"};
                } else if (prompt == "Enter the answer to the picture puzzle.") {
                    std::string p = l.picture();
                    queue = {"type " + (p.empty() ? std::string("x") : p), "Enter"};
                } else if (prompt == "Press X to select, D select square.") {
                    // From square 45: squares 41 to 65, row by row.
                    for (int i = 0; i < 4; i++) queue.push_back("Left");
                    for (int sq = 41; sq <= 65; sq++) {
                        if (sq != 41) queue.push_back(sq % 10 == 1 ? "Down" : "Right");
                        if (sq % 10 == 1 && sq != 41)
                            for (int i = 0; i < 9; i++) queue.push_back("Left");
                        queue.push_back("x");
                    }
                } else if (starts(prompt, "Thanks for playing.") && !ended) {
                    ended = true;
                    queue = {"Esc"};
                } else {
                    queue = {"wait 200"};  // something the game says for a while
                }
                if (queue.front() != "wait 200") prompt.clear();
            }
            s.send(queue.front());
            l.sent.push_back(queue.front());
            queue.pop_front();
        }
        by_ear = s.finish();
        EXPECT_FALSE(by_ear.timed_out);
        EXPECT_EQ(by_ear.exit_code, 0) << by_ear.err;
        EXPECT_EQ(by_ear.events("exit").size(), 1u);
    }
    auto heard = [&](const std::string &text) {
        for (const std::string &s : l.said)
            if (s.find(text) != std::string::npos) return true;
        return false;
    };
    // The set-up form as it was heard back, the board in words, the bonus
    // round's count and the hall of fame.
    EXPECT_TRUE(heard("The set-up form. Number of rounds per game: 3, place 1."));
    EXPECT_TRUE(heard("Number of questions per round: 1, place 1."));
    EXPECT_TRUE(heard("Player 1 name: Ann, place 1."));
    EXPECT_TRUE(heard("Player 2 name: Bob, place 1."));
    EXPECT_TRUE(heard("Player 3 name: empty, place 1."));
    EXPECT_TRUE(heard("The game board, round 1 of 1, square 1 of 1. It is Ann's turn."));
    EXPECT_TRUE(heard("Bob, in white, top right, score 0."));
    EXPECT_TRUE(heard("Round 1 of 1. Bob, in light red at the top right, your turn"));
    EXPECT_TRUE(heard("The cursor stopped on row "));
    EXPECT_TRUE(
        heard("The letter i falls into the phrase. The fill-in phrase, 9 letters, 2 words: "
              "blank blank i blank blank, blank blank blank blank."));
    EXPECT_TRUE(heard("25 of 25 squares chosen."));
    EXPECT_TRUE(heard("The winners: "));
    EXPECT_TRUE(heard("The hall of fame. High scores: 1, "));
    size_t where = 0;
    for (size_t i = 0; i + 1 < l.said.size(); i++)
        if (starts(l.said[i], "The game board, round 1") && where == 0) where = i;
    ASSERT_GT(where, 0u);
    EXPECT_EQ(l.said[where + 1], l.said[where]);  // Again said it again

    // The same keys with the mode off: the same game, and the trace with
    // the mode on is that trace with spoken lines added.
    std::string script;
    for (const std::string &k : l.sent) script += k + "\n";
    headless_options off;
    off.dir = game_dir(base_, "by-sight");
    off.seed = 28;
    off.speech = true;
    off.bgi = false;
    off.script = script;

    headless_result r = run_headless(off);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> on_trace = trace_lines(by_ear.trace);
    std::vector<std::string> off_trace = trace_lines(r.trace);
    ASSERT_GT(off_trace.size(), 100u);
    size_t i = 0, added = 0;
    for (const std::string &line : on_trace) {
        if (i < off_trace.size() && line == off_trace[i]) {
            i++;
            continue;
        }
        ASSERT_EQ(line.rfind("ev=\"speak\"", 0), 0u) << "not in the plain game: " << line;
        added++;
    }
    EXPECT_EQ(i, off_trace.size()) << "the plain game goes on with: " << off_trace[i];
    EXPECT_GT(added, 10u);
    EXPECT_EQ(r.file("hof.dat"), [&] {
        std::ifstream in(o.dir + "/hof.dat", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
}

}  // namespace

namespace {

// A slower answer clock: the first question of a game left unanswered runs
// out after 20 seconds at the game's own pace, 30 and 40 at the slower ones,
// and never with none.
TEST_F(Listening, TheAnswerClockRunsAtThePaceAsked) {
    struct pace_case {
        const char *pace;
        long long seconds;  // -1: it never runs out
    };
    const pace_case cases[] = {{"1", 20}, {"1.5", 30}, {"2", 40}, {"none", -1}};
    for (const pace_case &c : cases) {
        SCOPED_TRACE(c.pace);
        headless_options o;
        o.dir = game_dir(base_, c.pace);
        o.seed = 28;
        o.bgi = false;
        o.args = {"--answer-clock", c.pace};
        // Title, the saved form, the board's prompt, a square; then no key
        // for 100 s.
        o.script = "Space\nwait 3000\nEnter\ny\nwait 5000\nSpace\nwait 100000\nn\n";
        headless_result r = run_headless(o);
        auto shown = [&](const std::string &s) {
            for (const auto &e : r.texts(s))
                if (e.num("c") == 15) return e.t;
            return -1LL;
        };
        long long start = shown(":20");
        ASSERT_GT(start, 0);
        long long up = shown("Sorry, your time is up.");
        if (c.seconds < 0) {
            EXPECT_EQ(up, -1);
            EXPECT_TRUE(r.texts("19").empty());  // the clock stood still
        } else {
            EXPECT_GE(up - start, (c.seconds - 1) * 1000);
            EXPECT_LE(up - start, c.seconds * 1000 + 2100);  // the low tone comes first
        }
    }
}

}  // namespace
