// Scores, in-process: the digits and commas drawn, the cap, and the worth of
// every square kind.
#include <cstdio>
#include <string>

#include "board/game_screen.h"
#include "screen_fixture.h"

namespace {

// The x of the cell holding a score's last character, so scores of different lengths end at the
// same column.
const int score_x[4] = {88, 616, 88, 616}, score_y[4] = {111, 111, 225, 225};

class Scores : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ega_panel(8, 104, 21, 12, 0, 8);
        ega_panel(536, 104, 21, 12, 0, 8);
        ega_panel(8, 218, 21, 12, 0, 8);
        ega_panel(536, 218, 21, 12, 0, 8);
        // The bare panels, with no score on them: both the expected and the tested drawing start
        // from this screen.
        panels_ = snapshot();
    }
    // The screen with only `text` standing right-aligned at player p's score
    // place, in colour c.
    std::vector<uint8_t> expected(int p, const std::string &text, int c) {
        // The live screen is saved here and put back below. The checks pass this result and
        // snapshot() to one call, whose arguments may be evaluated in either order.
        auto now = snapshot();
        restore(panels_);
        setcolor(c);
        // Characters are 8 pixels wide: for player 0, "1,000" starts at 88 + 8 - 40 = 56 and its
        // last digit at 88.
        outtextxy(score_x[p] + 8 - 8 * int(text.size()), score_y[p], text.c_str());
        auto e = snapshot();
        restore(now);
        return e;
    }
    // Shows the old score, then adds `points` to it.
    void add(int p, int32_t old_score, int32_t points, int colour) {
        restore(panels_);
        cur_player = uint8_t(p);
        // Starting from zero, the first add_points puts the old score on screen in colour 15, so
        // the second has digits to replace.
        player_score[p] = 0;
        square_points = old_score;
        add_points(15);
        square_points = points;
        add_points(colour);
    }
    std::vector<uint8_t> panels_;
};

TEST_F(Scores, DigitsCommasAndCap) {
    struct Case {
        int32_t old_score, points, result;
        const char *shown;
    } cases[] = {
        {0, 0, 0, "0"},
        {0, 7, 7, "7"},
        {998, 1, 999, "999"},
        {999, 1, 1000, "1,000"},
        {0, 1000000, 1000000, "1,000,000"},
        {123456, 1111111, 1234567, "1,234,567"},
        {99999000, 999, 99999999, "99,999,999"},
        {99999990, 500, 99999999, "99,999,999"},
        {99999999, 99999999, 99999999, "99,999,999"},
    };
    for (int p = 0; p < 4; p++)
        for (const Case &c : cases) {
            add(p, c.old_score, c.points, 12);
            EXPECT_EQ(player_score[p], c.result) << c.shown;
            // The whole screen is compared, so a leftover pixel of the old score or a stray mark
            // elsewhere fails too.
            EXPECT_EQ(differences(expected(p, c.shown, 12), snapshot(), 0, 0, SCREEN_W, SCREEN_H),
                      0)
                << "player " << p << " " << c.shown;
        }
}

// A redraw (no points) draws the same score again, in the colour asked for.
TEST_F(Scores, RedrawInAnotherColour) {
    add(1, 4321, 0, 12);
    EXPECT_EQ(player_score[1], 4321);
    EXPECT_EQ(differences(expected(1, "4,321", 12), snapshot(), 0, 0, SCREEN_W, SCREEN_H), 0);
}

TEST_F(Scores, WorthOfEachKind) {
    struct Case {
        int kind;
        // Kinds 1 to 14 add a fixed worth, such as 50 for kind 12; double and triple multiply the
        // score. 60000000 doubled would be 120000000, so it stops at 99999999.
        int32_t before, after;
    } cases[] = {
        {1, 10, 11},
        {9, 10, 19},
        {10, 10, 20},
        {11, 10, 30},
        {12, 10, 60},
        {13, 10, 110},
        {14, 10, 510},
        {KIND_TRIPLE, 0, 0},
        {KIND_TRIPLE, 1000, 3000},
        {KIND_DOUBLE, 1000, 2000},
        {KIND_DOUBLE, 60000000, 99999999},
        {KIND_TRIPLE, 40000000, 99999999},
    };
    for (const Case &c : cases) {
        cur_player = 2;
        // Set directly, without drawing: only the resulting number is checked here.
        player_score[2] = c.before;
        square_kind[33] = int8_t(c.kind);
        score_square(33);
        EXPECT_EQ(player_score[2], c.after) << "kind " << c.kind;
    }
}

}  // namespace
