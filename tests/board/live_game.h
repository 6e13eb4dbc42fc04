// Playing the game in-process like a player: the game runs on a thread of
// its own on the headless backend, reading its keys line by line from a
// pipe (--keys -), while the test reads the trace up to each "idle" (the game
// looks for a key and none is scripted), looks at what the screen shows and
// sends the next key. The test sets the game state up inside the game's
// thread (the body), so it can deal a board and then change it.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "board/board_draw.h"
#include "board/game_screen.h"
#include "board/turn_flow.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "services/startup.h"
#include "state/game_state.h"
#include "support/fixtures.h"
#include "support/headless_run.h"
#include "support/in_process.h"

// What the message lines and panels show: every text drawn and not yet
// erased (drawn again in colour 9).
struct shown_text {
    int x, y, c;
    std::string s;
};

class screen_texts {
  public:
    void apply(const trace_event &e) {
        if (e.ev != "text") return;
        std::string s = e.str("s");
        if (s.find_first_not_of(' ') == std::string::npos) return;
        int x = int(e.num("x")), y = int(e.num("y")), c = int(e.num("c"));
        for (size_t i = 0; i < on_.size(); i++)
            if (on_[i].x == x && on_[i].y == y && on_[i].s == s) {
                on_.erase(on_.begin() + long(i));
                break;
            }
        if (c != 9) on_.push_back({x, y, c, s});
    }
    bool has(const std::string &s) const {
        for (const auto &t : on_)
            if (t.s == s) return true;
        return false;
    }
    // The text last drawn on line y that still stands ("" when none).
    std::string at_y(int y) const {
        for (auto it = on_.rbegin(); it != on_.rend(); ++it)
            if (it->y == y) return it->s;
        return "";
    }

  private:
    std::vector<shown_text> on_;
};

// Each test in a fresh directory with the fixture files, the headless
// backend reset and in in-process mode (InProcessTest).
class LiveGame : public InProcessTest {
  protected:
    void SetUp() override {
        InProcessTest::SetUp();
        if (HasFatalFailure()) return;
        events_.clear();
        texts_ = screen_texts();
        partial_.clear();
        if (trace_in_.is_open()) trace_in_.close();
        trace_in_.clear();
        done_ = false;
        running_ = true;
        keys_seen_ = 0;
        waited_ = 0;
        queued_.clear();
        FixtureOptions o;
        o.tile_colours = true;
        write_fixtures(dir_.string(), o);
    }
    void TearDown() override {
        if (game_.joinable()) finish();
        if (std::getenv("QUADREL_DUMP_TRACE"))
            for (const auto &e : events_)
                if (e.ev != "tone" && !(e.ev == "text" && e.str("s") == " "))
                    std::fprintf(stderr, "%6lld %-6s %s%s c%lld (%lld,%lld) key %lld\n", e.t,
                                 e.ev.c_str(), e.str("s").c_str(), e.str("name").c_str(),
                                 e.num("c"), e.num("x"), e.num("y"), e.num("code"));
        InProcessTest::TearDown();
    }

    // Starts the game thread: the machine on the headless backend with the
    // seed, the start-up of the program, then body (its result is the run's).
    void start(std::function<int()> body, uint32_t seed = 1) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        saved_stdin_ = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
        clearerr(stdin);
        to_game_ = fdopen(fds[1], "w");
        std::string seed_text = std::to_string(seed);
        std::string trace_file = (dir_ / "trace.jsonl").string();
        std::vector<std::string> args = {"quadrel-headless", "--seed", seed_text, "--speech",
                                         "--keys",           "-",      "--trace", trace_file};
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        std::string error;
        ASSERT_TRUE(headless_configure(int(argv.size()), argv.data(), &error)) << error;
        trace_in_.open(trace_file);
        result_ = -100;
        game_ = std::thread([this, body] {
            try {
                reset_game_state();
                init_program();
                result_ = body();
            } catch (const headless_exit &e) {
                ended_ = true;
            }
            done_ = true;
        });
    }

    // The events up to the next idle (excluded); running() is false once the
    // game's thread has finished.
    std::vector<trace_event> until_idle() {
        std::vector<trace_event> out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            std::string line;
            if (read_line(&line)) {
                trace_event e;
                if (!parse_trace_line(line, &e)) continue;
                events_.push_back(e);
                texts_.apply(e);
                if (e.ev == "idle") return out;
                out.push_back(e);
                continue;
            }
            if (done_) {
                // Whatever the thread wrote last.
                while (read_line(&line)) {
                    trace_event e;
                    if (parse_trace_line(line, &e)) {
                        events_.push_back(e);
                        texts_.apply(e);
                        out.push_back(e);
                    }
                }
                running_ = false;
                return out;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the game did not come back to a key";
                running_ = false;
                return out;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    void send(const std::string &line) {
        std::fputs((line + "\n").c_str(), to_game_);
        std::fflush(to_game_);
    }

    // Closes the key input (a game still looking for keys ends there) and
    // waits for the game's thread. The body's result, or -100 when the run
    // ended at the end of the keys.
    int finish() {
        if (to_game_) std::fclose(to_game_);
        to_game_ = nullptr;
        if (game_.joinable()) game_.join();
        std::string line;
        while (read_line(&line)) {
            trace_event e;
            if (parse_trace_line(line, &e)) {
                events_.push_back(e);
                texts_.apply(e);
            }
        }
        dup2(saved_stdin_, 0);
        close(saved_stdin_);
        clearerr(stdin);
        running_ = false;
        return result_;
    }

    // Several lines for the coming idles, one each: the first is returned.
    std::string in_turn(const std::vector<std::string> &lines) {
        queued_.insert(queued_.end(), lines.begin() + 1, lines.end());
        return lines.front();
    }
    // Plays: at every idle asks policy for the next line (unless lines are
    // queued); "" stops.
    int play(const std::function<std::string()> &policy) {
        while (running_) {
            until_idle();
            if (!running_) break;
            std::string line;
            if (!queued_.empty()) {
                line = queued_.front();
                queued_.erase(queued_.begin());
            } else {
                line = policy();
            }
            if (line.empty()) break;
            send(line);
        }
        return finish();
    }

    // ---- what the trace shows ---------------------------------------------
    const std::vector<trace_event> &events() const { return events_; }
    const screen_texts &texts() const { return texts_; }
    // Index of the first event at or after `from` that is a text drawn (not
    // erased) with string s, or a speak of s; -1 when none.
    long find_text(const std::string &s, long from = 0, bool erased = false) const {
        for (size_t i = size_t(from); i < events_.size(); i++)
            if (events_[i].ev == "text" && events_[i].str("s") == s &&
                (events_[i].num("c") == 9) == erased)
                return long(i);
        return -1;
    }
    long find_speak(const std::string &s, long from = 0) const {
        for (size_t i = size_t(from); i < events_.size(); i++)
            if (events_[i].ev == "speak" && events_[i].str("s") == s) return long(i);
        return -1;
    }
    int count_text(const std::string &s, bool erased = false) const {
        int n = 0;
        for (const auto &e : events_)
            if (e.ev == "text" && e.str("s") == s && (e.num("c") == 9) == erased) n++;
        return n;
    }

    // ---- the board -----------------------------------------------------------
    // Every square closed but those given, with their kinds (question squares
    // keep a question slot of their own).
    static void only_open(const std::vector<std::pair<int, int>> &squares) {
        for (int n = 1; n <= 100; n++) square_state[n] = STATE_CLOSED;
        int slot = 0;
        for (auto [n, kind] : squares) {
            square_kind[n] = int8_t(kind);
            square_state[n] = kind <= 16 ? int8_t(slot++) : STATE_OPEN_SPECIAL;
        }
    }
    static void set_players(int rounds, int questions, const std::vector<std::string> &names) {
        num_rounds = uint8_t(rounds);
        questions_per_round = uint8_t(questions);
        last_player = uint8_t(names.size() - 1);
        for (size_t p = 0; p < names.size(); p++) std::strcpy(player_name[p], names[p].c_str());
    }
    // The game screen and its first board, as play_game sets them up.
    static void first_board() {
        draw_game_screen(0);
        board_number = -1;
        setup_board();
    }
    static void give_free_card(int p) {
        free_cards[p] = 1;
        show_square_kind(FREE_CARD_POS + p, KIND_FREE);
    }
    // The picture of the board now on screen (the last one loaded).
    static int board_picture() { return recent_pictures[(recent_picture_count + 19) % 20]; }
    static uint8_t px(int x, int y) { return plat_frame()[y * SCREEN_W + x]; }

    // ---- what the board shows ---------------------------------------------------
    static bool shows_tile(int n) {
        int x = square_pos[n].x, y = square_pos[n].y, c = fixture_tile_colour(board_picture(), n);
        for (int r = 0; r < 18; r++)
            for (int col = 0; col < 40; col++)
                if (px(x + col, y + r) != c) return false;
        return true;
    }
    static bool looks_covered(int n) {
        int x = square_pos[n].x, y = square_pos[n].y;
        return px(x, y) == 5 && px(x + 1, y + 1) == 13 && px(x + 38, y + 16) == 13 &&
               px(x + 39, y + 17) == 5;
    }
    // The face of a chosen square (or a free-card marker) with its label.
    static bool shows_label(int cell, int label) {
        int x = square_pos[cell].x & ~7, y = square_pos[cell].y;
        int face = label == LABEL_FROZEN ? 11 : 15, ink = label == LABEL_FROZEN ? 1 : 5;
        for (int r = 0; r < 18; r++)
            for (int c = 0; c < 40; c++) {
                bool bit = r >= 3 && r <= 14 &&
                           (kind_glyphs[label - 1][(r - 3) * 5 + c / 8] & (0x80 >> (c % 8)));
                if (px(x + c, y + r) != (bit ? ink : face)) return false;
            }
        return true;
    }
    // The speaker tones (gate open) of the divisor, in order.
    std::vector<trace_event> tones(long div) const {
        std::vector<trace_event> out;
        for (const auto &e : events_)
            if (e.ev == "tone" && e.num("gate") == 1 && e.num("div") == div) out.push_back(e);
        return out;
    }

    // The divisors loaded, in order (each time the divisor changes).
    std::vector<long> divisor_changes() const {
        std::vector<long> out;
        long last = -1;
        for (const auto &e : events_)
            if (e.ev == "tone" && e.num("div") != last) {
                last = long(e.num("div"));
                out.push_back(last);
            }
        return out;
    }

    // ---- time and the cursor -------------------------------------------------
    // The virtual time of the last event read.
    long long now() const { return events_.empty() ? 0 : events_.back().t; }
    // A script line that lets the game run on for ms (at least 1) without a
    // key: waits count from the last key taken and add up until the next.
    std::string let_run(long long ms = 1) {
        long long last_key = 0;
        size_t keys = 0;
        for (const auto &e : events_)
            if (e.ev == "key") {
                last_key = e.t;
                keys++;
            }
        if (keys != keys_seen_) {
            keys_seen_ = keys;
            waited_ = 0;
        }
        long long due = last_key + waited_;
        long long step = now() + ms - due;
        if (step < 1) step = 1;
        waited_ += step;
        return "wait " + std::to_string(step);
    }
    // The open square under the square cursor (its outline turns the covered
    // square's magenta edge, 5, into 5 XOR 14 = 11), 0 when none.
    static int cursor_square() {
        for (int n = 1; n <= 100; n++) {
            int x = square_pos[n].x, y = square_pos[n].y;
            if (px(x, y) == 11 && px(x + 39, y + 17) == 11 && px(x + 1, y + 1) == 13) return n;
        }
        return 0;
    }
    // Stops the cursor on square n: a key when it is there, else let it run.
    std::string choose(int n) { return cursor_square() == n ? "Space" : let_run(); }

    // ---- a player's answers ------------------------------------------------
    // The right answer to the question on the screen: "Right n" for
    // "Question n?".
    std::string right_answer() const {
        int n = fixture_question_number(texts_.at_y(285));
        return n < 0 ? "" : fixture_answer(n, 0);
    }
    // y when the candidate shown is the right one, else n.
    std::string answer_right() const { return texts_.at_y(309) == right_answer() ? "y" : "n"; }
    // y on a wrong candidate, n on the right one: a miss either way.
    std::string answer_wrong() const { return texts_.at_y(309) == right_answer() ? "n" : "y"; }
    bool asking() const { return texts_.has("Is the above answer correct (Y/N)?"); }
    bool choosing() const { return texts_.has("Press any key to continue."); }
    bool offered(const char *puzzle) const {
        return texts_.has(std::string("Do you want to solve the ") + puzzle + " puzzle (Y/N)?");
    }
    bool card_offered() const { return texts_.has("Do you want to use your free card (Y/N)?"); }

  private:
    // One whole line of the trace, if one has been written.
    bool read_line(std::string *line) {
        std::string got;
        if (!std::getline(trace_in_, got)) {
            trace_in_.clear();
            return false;
        }
        if (trace_in_.eof()) {  // the rest of a line still being written
            partial_ += got;
            trace_in_.clear();
            return false;
        }
        *line = partial_ + got;
        partial_.clear();
        return true;
    }

    std::vector<std::string> queued_;
    size_t keys_seen_ = 0;
    long long waited_ = 0;
    std::thread game_;
    FILE *to_game_ = nullptr;
    int saved_stdin_ = -1;
    std::ifstream trace_in_;
    std::string partial_;
    std::vector<trace_event> events_;
    screen_texts texts_;
    std::atomic<bool> done_{false};
    bool ended_ = false;
    bool running_ = true;
    int result_ = -100;
};
