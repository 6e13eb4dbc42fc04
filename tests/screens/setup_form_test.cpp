// The set-up form through the headless driver: the title is cut short by a
// key, then the form is filled in, checked and saved as a player does it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "screen_run.h"
#include "screens/setup_screen.h"
#include "support/fixtures.h"
#include "support/headless_run.h"

namespace {

// The screen place of a form cell.
std::pair<int, int> cell_pos(int cell) {
    if (cell < 2) return {456 + 8 * cell, 87};
    if (cell < 4) return {472 + 8 * (cell - 2), 127};
    int p = (cell - 4) / 10, k = (cell - 4) % 10;
    return {352 + 8 * k, 167 + 40 * p};
}
std::string cursor_at(int cell) {
    auto [x, y] = cell_pos(cell);
    return std::to_string(x) + "," + std::to_string(y + 1);
}

// A saved form: the 44 cells.
std::string form(const std::string &numbers, const std::vector<std::string> &names) {
    std::string f = numbers;
    f.resize(4, ' ');
    for (size_t p = 0; p < 4; p++) {
        std::string n = p < names.size() ? names[p] : "";
        n.resize(10, ' ');
        f += n;
    }
    return f;
}

class SetupScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quadrel-setup-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        data_ = tmpl;
        write_fixtures(data_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(data_, ec);
    }
    // Runs the game with the form keys after the key that cuts the title
    // short; playcfg.dat is written first unless saved is null.
    headless_result run(const std::string &keys, const std::string *saved = nullptr) {
        headless_options o;
        o.dir = data_;
        std::filesystem::remove(data_ + "/playcfg.dat");
        if (saved) o.files["playcfg.dat"] = *saved;
        o.script = "Space\nwait 3000\n" + keys;  // the title takes no further key
        o.seed = 3;
        o.speech = true;
        headless_result r = run_headless(o);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.end_reason(), "script");
        // The form's part of the trace: from its first line to the game screen.
        bool in_form = false;
        form_.clear();
        for (const auto &e : r.trace) {
            if (e.ev == "text" && e.str("s") == "Complete the following information.")
                in_form = true;
            if (e.ev == "text" && e.str("s") == "Quadrelle(tm)") break;
            if (in_form) form_.push_back(e);
        }
        return r;
    }
    // The white texts drawn on the form's message line, as "x:s".
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto &e : form_)
            if (e.ev == "text" && e.num("y") == 332 && e.num("c") == 15)
                out.push_back(std::to_string(e.num("x")) + ":" + e.str("s"));
        return out;
    }
    std::vector<std::string> said() const {
        std::vector<std::string> out;
        for (const auto &e : form_)
            if (e.ev == "speak") out.push_back(e.str("s"));
        return out;
    }
    // Where the cursor was drawn, in order.
    std::vector<std::string> cursors() const {
        std::vector<std::string> out;
        for (const auto &e : form_)
            if (e.ev == "text" && e.str("s") == "_" && e.num("c") == 15)
                out.push_back(std::to_string(e.num("x")) + "," + std::to_string(e.num("y")));
        return out;
    }
    std::string data_;
    std::vector<trace_event> form_;
};

TEST_F(SetupScreen, ScreenOfAnEmptyForm) {
    headless_result r = run("");
    std::vector<std::string> white;
    for (const auto &e : form_)
        if (e.ev == "text" && e.num("c") == 15 && e.str("s") != " ")
            white.push_back(std::to_string(e.num("x")) + "," + std::to_string(e.num("y")) + ":" +
                            e.str("s"));
    EXPECT_EQ(
        white,
        (std::vector<std::string>{
            "178,11:Complete the following information.",
            "182,47:Use arrow keys to position cursor.", "161,87:Number of rounds per game (1-50):",
            "145,127:Number of questions per round (1-25):", "209,167:Player 1 name:",
            "209,207:Player 2 name:", "209,247:Player 3 name:", "209,287:Player 4 name:",
            "210,332:Press <ENTER> when finished.", "456,88:_"}));
    // Every cell drawn, as a space, in cell order, before the last line.
    int cells = 0;
    for (const auto &e : form_)
        if (e.ev == "text" && e.str("s") == " " && e.num("y") != 1) {
            auto [x, y] = cell_pos(cells);
            EXPECT_EQ(e.num("x"), x);
            EXPECT_EQ(e.num("y"), y);
            cells++;
        }
    EXPECT_EQ(cells, 44);
    EXPECT_EQ(said(), (std::vector<std::string>{".", "Complete the following information.",
                                                "Use arrow keys to position cursor.",
                                                "press enter when finished."}));
    // Blue screen, light-blue panels: the rounds cells' panel and the last line's.
    EXPECT_EQ(r.screen.at(2, 2), 1);
    EXPECT_EQ(r.screen.at(470, 84 + 8), 9);
    EXPECT_EQ(r.screen.at(205, 330), 9);
    EXPECT_EQ(r.screen.count(456, 95, 8, 1, 15), 8);  // the cursor under cell 0
}

TEST_F(SetupScreen, ChecksInOrderWithTheirMessagesAndCursor) {
    headless_result r =
        run("Enter\ny\n"            // nothing filled in
            "3\nEnter\ny\n"         // questions still empty
            "type 26\nEnter\ny\n"   // no name
            "type ann\nEnter\ny\n"  // 26 questions
            "5\nSpace\nEnter\ny\n");
    const std::string press = "210:Press <ENTER> when finished.",
                      ask = "230:Are you finished (Y/N)?";
    EXPECT_EQ(messages(),
              (std::vector<std::string>{press, ask, "226:You must enter a number.", press, ask,
                                        "226:You must enter a number.", press, ask,
                                        "208:You must enter Player 1 name", press, ask,
                                        "222:Limit exceeded - reenter.", press, ask}));
    std::vector<std::string> expected_said = {".", "Complete the following information.",
                                              "Use arrow keys to position cursor.",
                                              "press enter when finished."};
    for (const char *s : {"You must enter a number.", "You must enter a number.",
                          "You must enter Player 1 name", "Limit exceeded, ree enter."}) {
        expected_said.push_back("Are you finished?");
        expected_said.push_back(s);
        if (std::strcmp(s, "You must enter Player 1 name") == 0) expected_said.push_back(".");
    }
    expected_said.push_back("Are you finished?");
    EXPECT_EQ(said(), expected_said);

    // Each message stays 1.2 s; then the cursor goes to the field to fix.
    auto shown = r.texts("You must enter a number.");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1].num("c"), 9);
    EXPECT_EQ(shown[1].t - shown[0].t, 1200);
    std::vector<std::string> after_reports;
    auto cur = cursors();
    bool next = false;
    for (const auto &e : form_) {
        if (e.ev == "text" && e.num("c") == 9 && e.num("y") == 332 &&
            e.str("s").rfind("Press", 0) != 0 && e.str("s").rfind("Are", 0) != 0)
            next = true;
        if (next && e.ev == "text" && e.str("s") == "_" && e.num("c") == 15) {
            after_reports.push_back(std::to_string(e.num("x")) + "," + std::to_string(e.num("y")));
            next = false;
        }
    }
    EXPECT_EQ(after_reports,
              (std::vector<std::string>{cursor_at(0), cursor_at(2), cursor_at(4), cursor_at(2)}));
    EXPECT_EQ(r.file("playcfg.dat"), form("3 5 ", {"ann"}));
    EXPECT_TRUE(r.has_text("ann"));  // the game screen shows the one player
}

TEST_F(SetupScreen, SavedFormsCheckedAsTheyStand) {
    struct {
        std::string saved;
        std::string message;  // "" when the form is accepted
        int cell;
    } cases[] = {
        {"", "226:You must enter a number.", 0},
        {form("5   ", {"Ann"}), "226:You must enter a number.", 2},
        {form("  7 ", {"Ann"}), "226:You must enter a number.", 0},
        {form("5 5 ", {}), "208:You must enter Player 1 name", 4},
        {form("00 5", {"Ann"}), "222:Limit exceeded - reenter.", 0},
        {form("51 5", {"Ann"}), "222:Limit exceeded - reenter.", 0},
        {form("3026", {"Ann"}), "222:Limit exceeded - reenter.", 2},
        {form("1 00", {"Ann"}), "222:Limit exceeded - reenter.", 2},
        {"1 2 Ann", "", 0},              // a short file: the rest blank
        {form("5  5", {"Ann"}), "", 0},  // 5 rounds, 5 questions
        {form("5 1 ", {std::string(10, '\0')}), "208:You must enter Player 1 name", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved);
        headless_result r = run("Enter\ny\n", c.saved.empty() ? nullptr : &c.saved);
        auto m = messages();
        ASSERT_GE(m.size(), 2u);
        if (c.message.empty()) {
            EXPECT_EQ(m.size(), 2u);
            EXPECT_TRUE(r.has_text("Ann"));
            std::string whole = c.saved;
            whole.resize(44, ' ');
            EXPECT_EQ(r.file("playcfg.dat"), whole);
        } else {
            ASSERT_EQ(m.size(), 4u);
            EXPECT_EQ(m[2], c.message);
            EXPECT_EQ(cursors().back(), cursor_at(c.cell));
            EXPECT_EQ(r.file("playcfg.dat"), c.saved);  // not saved
        }
    }
}

TEST_F(SetupScreen, CursorMovesTypingAndBackspace) {
    struct {
        const char *key;
        int cell;  // where the cursor is drawn next; -1: the key is ignored
    } steps[] = {
        {"Left", 43},
        {"Right", 0},
        {"Up", 34},
        {"Up", 24},
        {"Down", 34},
        {"Down", 0},
        {"Down", 2},
        {"Right", 3},
        {"Up", 0},
        {"Right", 1},
        {"Up", 34},
        {"Right", 35},
        {"Down", 0},
        {"Backspace", 43},
        {"Home", 0},  // an extended key without a code of its
                      // own: a space
        {"a", -1},
        {"Esc", -1},
        {"F1", -1},
        {"7", 1},
        {"Down", 2},
        {"Down", 4},
        {"9", 5},
        {"Z", 6},
        {"Backspace", 5},
        {"Backspace", 4},
    };
    std::string keys;
    std::vector<std::string> expected = {cursor_at(0)};
    for (const auto &s : steps) {
        keys += std::string(s.key) + "\n";
        if (s.cell >= 0) expected.push_back(cursor_at(s.cell));
    }
    keys += "Enter\nn\n";
    expected.push_back(cursor_at(4));  // N: back to the same cell
    std::string saved = form("12 3", {"Bo", "", "", "abcdefghij"});
    run(keys, &saved);
    EXPECT_EQ(cursors(), expected);

    std::vector<std::string> cells_drawn;  // after the form's first drawing
    bool started = false;
    for (const auto &e : form_) {
        if (e.ev == "text" && e.str("s") == "_") started = true;
        if (started && e.ev == "text" && e.str("s") != "_" && e.num("y") != 332 &&
            !(e.num("x") == 1 && e.num("y") == 1))
            cells_drawn.push_back(std::to_string(e.num("c")) + "@" + std::to_string(e.num("x")) +
                                  "," + std::to_string(e.num("y")) + ":" + e.str("s"));
    }
    EXPECT_EQ(cells_drawn,
              (std::vector<std::string>{"9@424,287:j",  // Backspace from cell 0 blanks cell 43
                                        "9@424,287: ", "15@424,287: ",  // Home types a space there
                                        "9@456,87:1", "15@456,87:7",    // the digit replaces the 1
                                        "9@352,167:B", "15@352,167:9",  // a digit in a name field
                                        "9@360,167:o", "15@360,167:Z",  // and a capital
                                        "9@360,167:Z", "9@352,167:9"}));  // Backspace twice
    auto m = messages();
    EXPECT_EQ(m.back(), "210:Press <ENTER> when finished.");
    EXPECT_EQ(m[m.size() - 2], "230:Are you finished (Y/N)?");
}

TEST_F(SetupScreen, SavedBytesNamesCaseRuleAndPlayerCount) {
    struct {
        std::vector<std::string> names;
        std::vector<std::string> shown, not_shown;
    } cases[] = {
        {{"JOHN SMITH", "", "mcDONALD", "xy"}, {"John smith"}, {"mcDonald", "xy"}},
        {{"  ann", "BOB", "Cy", ""}, {"  ann", "Bob", "Cy"}, {"BOB"}},
        {{"Al", "bo", "CY", "DD EE"}, {"Al", "bo", "Cy", "Dd ee"}, {"CY"}},
    };
    for (const auto &c : cases) {
        std::string saved = form("1  1", c.names);
        SCOPED_TRACE(saved);
        headless_result r = run("Enter\ny\n", &saved);
        EXPECT_EQ(r.file("playcfg.dat"), saved);  // as typed
        for (const auto &n : c.shown) EXPECT_TRUE(r.has_text(n)) << n;
        for (const auto &n : c.not_shown) EXPECT_FALSE(r.has_text(n)) << n;
        bool read = false, written = false;
        for (const auto &e : r.events("open"))
            if (e.str("name") == "playcfg.dat") {
                read |= e.str("mode") == "rb";
                written |= e.str("mode") == "w+b" && e.flag("ok");
            }
        EXPECT_TRUE(read);
        EXPECT_TRUE(written);
    }
    // A longer file is read to its 44th byte and saved as 44 bytes.
    std::string longer = form("2 2 ", {"Ann"}) + "tail";
    headless_result r = run("Enter\ny\n", &longer);
    EXPECT_EQ(r.file("playcfg.dat"), longer.substr(0, 44));
}

// A save that fails (a full disk) is not reported and the old file stays.
class SetupSave : public ScreenRun {};

TEST_F(SetupSave, FailedSaveKeepsTheOldFile) {
    fixtures();
    std::string old = form("2 3 ", {"Ann"});
    write_file("playcfg.dat", bytes(old.begin(), old.end()));
    struct rlimit saved, small;
    getrlimit(RLIMIT_FSIZE, &saved);
    small = saved;
    small.rlim_cur = 8;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    std::string reason = run(
        "Right\nRight\n9\nSpace\nEnter\ny\n",
        [&] { ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0); }, [] { setup_game(); });
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(reason, "");  // the form returned: the game goes on
    EXPECT_EQ(num_rounds, 2);
    EXPECT_EQ(questions_per_round, 9);
    EXPECT_STREQ(player_name[0], "Ann");
    bytes now = read_file("playcfg.dat");
    EXPECT_EQ(std::string(now.begin(), now.end()), old);
}

}  // namespace
