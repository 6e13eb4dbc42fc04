// The hall-of-fame screen in-process: the tables as they are entered, drawn
// and saved, the play-again key, and a save that fails.
#include "screens/hall_of_fame.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include "screen_run.h"

namespace {

// One table row as hof.dat stores it: the name, a zero byte, then the value as four bytes, lowest
// first. 1234 is 0x4D2 and becomes D2 04 00 00. The cast to unsigned comes before the shift so
// that a negative value would also give its plain bit pattern.
bytes entry(const std::string &name, int32_t v) {
    bytes b(name.begin(), name.end());
    b.push_back(0);
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return b;
}

// A table file from the two tables' (name, value) rows; missing rows empty.
bytes hof_file(const std::vector<std::pair<std::string, int32_t>> &high,
               const std::vector<std::pair<std::string, int32_t>> &pps) {
    bytes out;
    // High scores come first, then points per square, always ten rows each. An empty row still
    // takes five bytes, so the shortest file is 100 bytes; rows past the tenth are dropped.
    for (const auto *table : {&high, &pps})
        for (size_t r = 0; r < 10; r++) {
            bytes e =
                r < table->size() ? entry((*table)[r].first, (*table)[r].second) : entry("", 0);
            out.insert(out.end(), e.begin(), e.end());
        }
    return out;
}

// Ten rows named A to J with falling values: (1000, 100) gives A 1000, B 900, down to J 100.
std::vector<std::pair<std::string, int32_t>> letters_table(int32_t top, int32_t step) {
    std::vector<std::pair<std::string, int32_t>> t;
    for (int r = 0; r < 10; r++) t.push_back({std::string(1, char('A' + r)), top - step * r});
    return t;
}

class HallOfFame : public ScreenRun {
  protected:
    void SetUp() override {
        // The base class makes the temporary directory and enters it, so it has to run before
        // fixtures() writes there.
        InProcessTest::SetUp();
        fixtures();
    }
    // Runs hall_of_fame with the players (in player order), the winners'
    // slots, and the game's size; returns its result (-1 if the run ended).
    int show(const std::vector<player> &players, const std::vector<int> &winner_slots, int rounds,
             int questions, const std::string &script = "Enter\n") {
        int result = -1;
        // run() resets the game state before it calls the first function, so the players and
        // winners have to be set inside it, not before the call. If the key script ends the run by
        // an exception, result keeps its -1 and reason_ tells why.
        reason_ = run(
            script,
            [&] {
                seat_players(players);
                for (size_t s = 0; s < winner_slots.size(); s++)
                    winners[s] = uint8_t(winner_slots[s]);
                num_rounds = uint8_t(rounds);
                questions_per_round = uint8_t(questions);
                cur_round = uint8_t(rounds + 1);
            },
            [&] { result = hall_of_fame(); });
        return result;
    }
    std::string reason_;
};

TEST_F(HallOfFame, FirstRunPutsTheWinnerInRowOneOfBothTablesInLightRed) {
    EXPECT_EQ(show({{"Ann", 1234}}, {0}, 10, 5), 1);

    // Points per square are stored in tenths, rounded down: 1234 points over 10 x 5 = 50 squares
    // is 24.68, kept as 246 and drawn as 24.6.
    EXPECT_EQ(read_file("hof.dat"), hof_file({{"Ann", 1234}}, {{"Ann", 246}}));
    // Numbers are drawn one character at a time from the right, 8 pixels apart, so 1,234 appears
    // in the trace as 4, 3, 2, comma, 1.
    EXPECT_EQ(drawn(12), (std::vector<std::string>{"56,93:Ann", "240,93:4", "232,93:3", "224,93:2",
                                                   "216,93:,", "208,93:1", "392,93:Ann", "576,93:6",
                                                   "568,93:.", "560,93:4", "552,93:2"}));
    std::vector<std::string> white = drawn(15);
    std::vector<std::string> expected = {"216,9:Quadrelle(tm) Hall of Fame", "112,35:HIGH SCORE",
                                         "436,35:POINTS/SQUARE", "128,63:TOP 10", "464,63:TOP 10"};
    // Row r of either table stands at y = 93 + 24 * (r - 1), which puts row 10 at 309. The other
    // tests find rows by the same sum.
    for (int j = 0; j < 9; j++)
        expected.push_back("316," + std::to_string(93 + 24 * j) + ":" + std::to_string(j + 1));
    expected.push_back("312,309:10");
    expected.push_back(
        "24,335:Thanks for playing.  Press <ENTER> to play again or any other key to exit.");
    EXPECT_EQ(white, expected);
    // On the screen: the name in light red on its light-blue panel.
    EXPECT_GT(count(56, 93, 24, 8, 12), 10);
    // Row 2 is empty and must hold no light red; the pixel checked next lies on row 1's panel, to
    // the right of the three letters of the name.
    EXPECT_EQ(count(56, 117, 80, 8, 12), 0);
    EXPECT_EQ(px(130, 95), 9);
}

TEST_F(HallOfFame, EqualScoreGoesAboveAndRowTenLeavesTheFile) {
    write_file("hof.dat", hof_file(letters_table(1000, 100), letters_table(1000, 100)));
    EXPECT_EQ(show({{"Bo", 10}, {"New", 500}}, {1}, 1, 1), 1);

    auto high = letters_table(1000, 100);
    // New's 500 equals F's, the sixth row, and goes in above it. In the points table 500 over one
    // square is 5000 tenths, which beats A's 1000.
    high.insert(high.begin() + 5, {"New", 500});
    high.pop_back();  // J, 100, is pushed out
    auto pps = letters_table(1000, 100);
    pps.insert(pps.begin(), {"New", 5000});
    pps.pop_back();
    EXPECT_EQ(read_file("hof.dat"), hof_file(high, pps));
    EXPECT_EQ(texts("J").size(), 0u);
    auto red = drawn(12);
    ASSERT_FALSE(red.empty());
    // The screen is drawn row by row across both tables, so New's row 1 on the right comes before
    // its row 6 on the left, and texts("New")[1] is the high score.
    EXPECT_EQ(red.front(), "392,93:New");  // row 1 of the points
    ASSERT_EQ(texts("New").size(), 2u);
    EXPECT_EQ(texts("New")[1].num("y"), 213);  // row 6 of the high scores
    EXPECT_EQ(texts("New")[1].num("c"), 12);
    // "500" then "5,000.0": the equal entry F stays white below.
    EXPECT_EQ(texts("F")[0].num("y"), 237);
    EXPECT_EQ(texts("F")[0].num("c"), 15);
}

TEST_F(HallOfFame, LowerThanAllTenEntersOnlyThePointsTable) {
    write_file("hof.dat", hof_file(letters_table(1000, 100), {{"X", 9}, {"Y", 8}}));
    EXPECT_EQ(show({{"Low", 50}}, {0}, 1, 1), 1);

    EXPECT_EQ(read_file("hof.dat"),
              hof_file(letters_table(1000, 100), {{"Low", 500}, {"X", 9}, {"Y", 8}}));
    // stoi reads the x before the comma; the points column begins at 392.
    for (const std::string &t : drawn(12))
        EXPECT_GE(std::stoi(t), 392) << t;  // nothing red in the high-score column
    EXPECT_EQ(drawn(12).front(), "392,93:Low");
    EXPECT_EQ(texts("Low").size(), 1u);
}

TEST_F(HallOfFame, TiedWinnersStandInAdjacentRedRowsLaterSlotAbove) {
    write_file("hof.dat", hof_file(letters_table(1000, 100), {}));
    EXPECT_EQ(show({{"Ann", 700}, {"Bob", 700}, {"Cy", 3}}, {0, 1}, 2, 5), 1);

    auto high = letters_table(1000, 100);
    high.insert(high.begin() + 3, {{"Bob", 700}, {"Ann", 700}});
    high.resize(10);
    EXPECT_EQ(read_file("hof.dat"), hof_file(high, {{"Bob", 700}, {"Ann", 700}}));
    std::vector<std::string> red_names;
    for (const std::string &t : drawn(12))
        if (t.find("Ann") != std::string::npos || t.find("Bob") != std::string::npos)
            red_names.push_back(t);
    EXPECT_EQ(red_names,
              (std::vector<std::string>{"392,93:Bob", "392,117:Ann", "56,165:Bob", "56,189:Ann"}));
    EXPECT_EQ(texts("Cy").size(), 0u);
    EXPECT_EQ(texts("D")[0].num("c"), 15);  // D moved down to row 6, still white
    EXPECT_EQ(texts("D")[0].num("y"), 213);
}

// A zero still enters, above the empty rows that also hold 0. Its points are drawn as ".0", with
// no digit before the point.
TEST_F(HallOfFame, ZeroScoreShowsZeroAndPointZero) {
    EXPECT_EQ(show({{"Zed", 0}}, {0}, 3, 3), 1);
    EXPECT_EQ(drawn(12), (std::vector<std::string>{"56,93:Zed", "240,93:0", "392,93:Zed",
                                                   "576,93:0", "568,93:."}));
    EXPECT_EQ(read_file("hof.dat"), hof_file({{"Zed", 0}}, {{"Zed", 0}}));
}

TEST_F(HallOfFame, OnlyEnterPlaysAgain) {
    struct {
        const char *key;
        int result;
    } cases[] = {{"Enter", 1}, {"Esc", 0}, {"q", 0}, {"F1", 0}};
    // The runs share one directory, so hof.dat gains another Ann each time; only the result and
    // the end reason are checked. An empty reason means the screen returned by itself and did not
    // run out of keys.
    for (const auto &c : cases) {
        EXPECT_EQ(show({{"Ann", 10}}, {0}, 1, 1, std::string(c.key) + "\n"), c.result) << c.key;
        EXPECT_EQ(reason_, "") << c.key;
    }
}

TEST_F(HallOfFame, ReadsAShortOrOddFileAndWritesItWhole) {
    // An 11-byte name without its zero byte, then a file that ends inside a name.
    bytes odd = {'E', 'l', 'e', 'v', 'e', 'n', 'B', 'y', 't', 'e', 's', 0x10, 0x27, 0, 0, 'C', 'u'};
    write_file("hof.dat", odd);
    EXPECT_EQ(show({{"Ann", 5}}, {0}, 1, 1), 1);
    // A name takes at most 11 bytes from the file and keeps 10 characters, so the "s" is lost and
    // the value starts right after it: 10 27 00 00 is 10000. The cut-off "Cu" gets the value 0,
    // and Ann's 5 goes in above it.
    EXPECT_EQ(read_file("hof.dat"),
              hof_file({{"ElevenByte", 10000}, {"Ann", 5}, {"Cu", 0}}, {{"Ann", 50}}));
}

TEST_F(HallOfFame, FailedSaveKeepsTheOldFileAndStillShowsTheNewTables) {
    bytes old = hof_file(letters_table(1000, 100), letters_table(1000, 100));
    write_file("hof.dat", old);
    // Writes past 64 bytes fail, as on a full disk; the game does not report it.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Passing the limit raises SIGXFSZ, which by default kills the process; ignored, it lets the
    // write fail with an error instead.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards without special rights.
    small.rlim_cur = 64;
    int result = -1;
    run(
        "Enter\n",
        [&] {
            std::strcpy(player_name[0], "Top");
            player_score[0] = 5000;
            winners[0] = 0;
            num_rounds = questions_per_round = 1;
            // The limit is set last, once run() has written the key script. It holds for every
            // file this process writes, the trace included, so the checks below look at pixels and
            // not at drawn().
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        },
        [&] { result = hall_of_fame(); });
    // Both settings belong to the whole process and are put back before the checks, so that a
    // failed check cannot leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_file("hof.dat"), old);
    // The leading dot in the search text keeps hof.dat itself from matching.
    for (const auto &f : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(f.path().filename().string().find(".hof.dat"), std::string::npos)
            << "temporary file left: " << f.path();
    // The screen shows the updated tables: Top in light red in row 1 of both.
    EXPECT_GT(count(56, 93, 24, 8, 12), 10);
    EXPECT_GT(count(392, 93, 24, 8, 12), 10);
}

}  // namespace
