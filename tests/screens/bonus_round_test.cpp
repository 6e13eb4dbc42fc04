// The bonus round in-process: the announcement, the square selection with
// its edges and limit, the puzzles doubling the score, and the winners.
#include "screens/bonus_round.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "screen_run.h"

namespace {

// Key lines that take the bonus cursor from one square to another.
std::string moves(int from, int to) {
    std::string s;
    // Squares are numbered from 1, row by row, ten to a row, hence the -1 before dividing. From
    // 100 to 71, dr is 7 - 9 = -2 and dc is 0 - 9 = -9: two Ups and nine Lefts.
    int dr = (to - 1) / 10 - (from - 1) / 10, dc = (to - 1) % 10 - (from - 1) % 10;
    for (; dr > 0; dr--) s += "Down\n";
    for (; dr < 0; dr++) s += "Up\n";
    for (; dc > 0; dc--) s += "Right\n";
    for (; dc < 0; dc++) s += "Left\n";
    return s;
}

// Selects the squares in order, the cursor starting at *at.
std::string pick(const std::vector<int> &squares, int *at) {
    std::string s;
    // X toggles a square, so a square listed twice would end up deselected. *at is left on the
    // last square, ready for the next call.
    for (int sq : squares) {
        s += moves(*at, sq) + "x\n";
        *at = sq;
    }
    return s;
}

// 25 squares: 41 to 65.
std::vector<int> rows_of_squares() {
    std::vector<int> v;
    for (int s = 41; s <= 65; s++) v.push_back(s);
    return v;
}

// The keys for one player's whole turn, planned from square 45, where the cursor starts. The 25th
// X brings up the question by itself, so "y" can follow at once. Then come the fill-in and the
// picture puzzle, where a bare Enter is an empty answer and counts as wrong.
std::string board_keys(bool solve_fillin, bool solve_picture) {
    int at = 45;
    std::string s = pick(rows_of_squares(), &at) + "y\n";
    s += solve_fillin ? "type " + fixture_fillin_phrase(0) + "\nEnter\n" : "Enter\n";
    s += solve_picture ? "type " + fixture_picture_answer(1) + "\nEnter\n" : "Enter\n";
    return s;
}

// Runs bonus_round() in-process on scripted keys. The tests then read the recorded trace for what
// was drawn and spoken, and the game's globals for scores, winners and square states.
class BonusRound : public ScreenRun {
  protected:
    void SetUp() override {
        InProcessTest::SetUp();
        fixtures();
    }
    std::string play(const std::vector<player> &players, const std::string &script,
                     uint32_t seed = 1) {
        // The result is "" when bonus_round() returned and "script" when the keys ran out while it
        // still wanted one.
        return run(
            script,
            [&] {
                seat_players(players);
                num_rounds = questions_per_round = 1;
                cur_round = 2;  // the game was played to its end
            },
            [] { bonus_round(); }, seed);
    }
    // A slot holds a player's index, and 255 marks a slot without a winner.
    std::vector<int> winner_slots() const {
        return {winners[0], winners[1], winners[2], winners[3]};
    }
    // Colour 15 picks the drawing of the line and leaves out its erasing in colour 9, so each
    // player's turn gives one entry. The space before "Select" is part of the text.
    std::vector<std::string> selection_lines() const {
        std::vector<std::string> out;
        for (const auto &e : trace_)
            if (e.ev == "text" && e.num("y") == 285 && e.num("c") == 15 &&
                e.str("s").rfind(" Select 25 squares, ", 0) == 0)
                out.push_back(e.str("s"));
        return out;
    }
};

TEST_F(BonusRound, AnnouncementLines) {
    // The players tied for the top score go on, also when that score is 0. "Everybody" needs at
    // least two players; a lone player is named.
    struct {
        std::vector<player> players;
        std::string line;
    } cases[] = {
        {{{"Ann", 10}}, "Ann gets to play the bonus round."},
        {{{"Ann", 0}, {"Bob", 0}}, "Everybody gets to play the bonus round."},
        {{{"Ann", 0}, {"Bob", 0}, {"Cy", 0}, {"Di", 0}}, "Everybody gets to play the bonus round."},
        {{{"Ann", 9}, {"Bob", 3}, {"Cy", 2}, {"Di", 9}}, "Ann and Di get to play the bonus round."},
        {{{"Ann", 5}, {"Bob", 9}, {"Cy", 2}}, "Bob gets to play the bonus round."},
        {{{"Ann", 9}, {"Bob", 5}, {"Cy", 9}, {"Di", 9}},
         "Ann, Cy and Di get to play the bonus round."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(play(c.players, ""), "script");  // ends at "Press any key to begin."
        // Lines are centred on 640 pixels with characters 8 wide: "Bob gets to play the bonus
        // round." has 33, so x is (640 - 264) / 2 = 188.
        int x = (640 - 8 * int(c.line.size())) / 2;
        EXPECT_EQ(drawn(15), (std::vector<std::string>{"256,285:Congratulations.",
                                                       std::to_string(x) + ",309:" + c.line,
                                                       "228,333:Press any key to begin."}));
        EXPECT_EQ(spoken(), (std::vector<std::string>{"Congratulations.", c.line,
                                                      "Press any key to begin."}));
    }
}

TEST_F(BonusRound, OnePlayerSolvingBothPuzzlesQuadruplesTheScore) {
    EXPECT_EQ(play({{"Ann", 1000}}, "Space\n" + board_keys(true, true)), "");
    // Each solved puzzle doubles the score: 1000, 2000, 4000.
    EXPECT_EQ(player_score[0], 4000);
    EXPECT_EQ(winner_slots(), (std::vector<int>{0, 255, 255, 255}));
    EXPECT_EQ(selection_lines(), (std::vector<std::string>{" Select 25 squares, Ann."}));
    EXPECT_EQ(texts(" Select 25 squares, Ann.")[0].num("x"), 224);
    auto said = spoken();
    // The spoken wording differs from the drawn one: the third line is drawn with
    // "select/deselect", and the question is drawn with "(Y/N)" at its end.
    for (const char *s :
         {" Select 25 squares, Ann.", "Use cursor keys to move highlighted box.",
          "Press X to select, D select square.", "Are you satisfied with your selections?"})
        EXPECT_NE(std::find(said.begin(), said.end(), s), said.end()) << s;
    EXPECT_EQ(texts("Use cursor keys to move highlighted box.")[0].num("x"), 160);
    EXPECT_EQ(texts("Press \"X\" to select/deselect square.")[0].num("x"), 176);
    // The count: "0" to "9" at x 312, "10" to "25" at 308, each number erased
    // before the next; "25" erased at the end.
    std::vector<std::string> counts, expected;
    for (const auto &e : trace_) {
        if (e.ev == "text" && e.num("y") == 32 && e.num("x") >= 308 && e.num("x") <= 312)
            counts.push_back(std::to_string(e.num("c")) + "@" + std::to_string(e.num("x")) + ":" +
                             e.str("s"));
        if (!counts.empty() && counts.back() == "9@308:25") break;  // the puzzles' clock follows
    }
    expected.push_back("15@312:0");
    // Colour 9 erases the old number at its own x before colour 15 draws the new one. For n = 10
    // that is "9@312:9" and then "15@308:10", as the x changes with the second digit.
    for (int n = 1; n <= 25; n++) {
        expected.push_back("9@" + std::to_string(n - 1 < 10 ? 312 : 308) + ":" +
                           std::to_string(n - 1));
        expected.push_back("15@" + std::to_string(n < 10 ? 312 : 308) + ":" + std::to_string(n));
    }
    expected.push_back("9@308:25");
    EXPECT_EQ(counts, expected);
    for (int s = 41; s <= 65; s++) EXPECT_EQ(square_state[s], STATE_BONUS_SELECTED) << s;
}

TEST_F(BonusRound, DoublingStopsAtTheCap) {
    // One doubling already gives 120000000, which is over the cap of 99999999.
    EXPECT_EQ(play({{"Ann", 60000000}}, "Space\n" + board_keys(true, true)), "");
    EXPECT_EQ(player_score[0], 99999999);
}

TEST_F(BonusRound, AllTiedAtZeroEachPlayInOrderAndAllWin) {
    std::string script = "Space\n";
    // No puzzle is solved, so the scores stay tied at 0 and all three win.
    for (int p = 0; p < 3; p++) script += board_keys(false, false);
    EXPECT_EQ(play({{"Ann", 0}, {"Bob", 0}, {"Cy", 0}}, script), "");
    EXPECT_EQ(selection_lines(),
              (std::vector<std::string>{" Select 25 squares, Ann.", " Select 25 squares, Bob.",
                                        " Select 25 squares, Cy."}));
    EXPECT_EQ(winner_slots(), (std::vector<int>{0, 1, 2, 255}));
    int wrong = 0;
    for (const auto &e : texts("Sorry.  You are incorrect.")) wrong += e.num("c") == 15;
    // Three players with two wrong answers each; only the texts drawn in colour 15 are counted.
    EXPECT_EQ(wrong, 6);
}

TEST_F(BonusRound, ThreeOfFourTiedAndOneDoublesPastTheOthers) {
    // Three sets of keys for four players: Bob's 50 is below the top score of 100, so he gets no
    // turn. The second set is therefore Cy's, whose solved fill-in takes him to 200 and makes him
    // the only winner.
    std::string script =
        "Space\n" + board_keys(false, false) + board_keys(true, false) + board_keys(false, false);
    EXPECT_EQ(play({{"Ann", 100}, {"Bob", 50}, {"Cy", 100}, {"Di", 100}}, script), "");
    EXPECT_EQ(selection_lines(),
              (std::vector<std::string>{" Select 25 squares, Ann.", " Select 25 squares, Cy.",
                                        " Select 25 squares, Di."}));
    EXPECT_EQ(
        (std::vector<int32_t>{player_score[0], player_score[1], player_score[2], player_score[3]}),
        (std::vector<int32_t>{100, 50, 200, 100}));
    EXPECT_EQ(winner_slots(), (std::vector<int>{2, 255, 255, 255}));
}

TEST_F(BonusRound, SelectionEdgesDeselectAndTheLimit) {
    std::ostringstream s;
    s << "Space\n"
      << "x\n"                                                                        // 45
      << "Left\nLeft\nLeft\nLeft\nLeft\nx\n"                                          // stops at 41
      << "Right\nRight\nRight\nRight\nRight\nRight\nRight\nRight\nRight\nRight\nx\n"  // 50
      << "Up\nUp\nUp\nUp\nUp\nUp\nx\n"                                                // stops at 10
      << "Down\nDown\nDown\nDown\nDown\nDown\nDown\nDown\nDown\nDown\nx\n"            // 100
      << "x\n";  // 100 deselected: 4 selected
    int at = 100;
    std::vector<int> more;
    // None of these is among the four squares still selected (45, 41, 50 and 10), so each X adds
    // one: 4 + 21 = 25.
    for (int sq = 71; sq <= 91; sq++) more.push_back(sq);  // 21 more: 25
    s << pick(more, &at) << "n\n"
      << "Right\nx\n"  // 92 is not selected: the question at once
      << "n\n"
      << "Left\nx\n"          // 91 deselected: 24
      << "Right\nRight\nx\n"  // 93: 25 again
      << "y\nEnter\nEnter\n";
    EXPECT_EQ(play({{"Ann", 7}}, s.str()), "");

    for (int sq : {45, 41, 50, 10, 93}) EXPECT_EQ(square_state[sq], STATE_BONUS_SELECTED) << sq;
    // A deselected square keeps a state of its own. Square 92 was refused at the limit, so it is
    // only checked for not being selected.
    EXPECT_EQ(square_state[100], STATE_BONUS_DESELECTED);
    EXPECT_EQ(square_state[91], STATE_BONUS_DESELECTED);
    EXPECT_NE(square_state[92], STATE_BONUS_SELECTED);
    int selected = 0;
    for (int sq = 1; sq <= 100; sq++) selected += square_state[sq] == STATE_BONUS_SELECTED;
    EXPECT_EQ(selected, 25);
    // The marks: white X on selection, light magenta X on deselection.
    auto xs = texts("X");
    // The marks come in script order: 45, 41, 50, 10, 100, then 100 again for its deselection.
    // Squares are 40 by 18 pixels from (120, 85), so 45, in column 4 and row 4 counted from 0, has
    // its X at (296, 161).
    ASSERT_GE(xs.size(), 6u);
    EXPECT_EQ(xs[0].num("x"), 120 + 40 * 4 + 16);
    EXPECT_EQ(xs[0].num("y"), 85 + 18 * 4 + 5);
    EXPECT_EQ(xs[4].num("x"), 120 + 40 * 9 + 16);  // square 100
    EXPECT_EQ(xs[4].num("y"), 85 + 18 * 9 + 5);
    EXPECT_EQ(xs[4].num("c"), 15);
    EXPECT_EQ(xs[5].num("x"), xs[4].num("x"));
    EXPECT_EQ(xs[5].num("c"), 13);
    // Asked three times; the unselected X drew no mark and redrew "25".
    auto asked = texts("Are you satisfied with your selections (Y/N)?");
    ASSERT_EQ(asked.size(), 6u);  // each shown (15) and erased (9)
    EXPECT_EQ(asked[0].num("x"), 140);
    EXPECT_EQ(asked[0].num("y"), 333);
    EXPECT_EQ(texts("25").size(), 5u);  // 24->25, redrawn, erased, 24->25, erased
    EXPECT_EQ(player_score[0], 7);
}

TEST_F(BonusRound, LettersUncoveredNeverCompleteThePhrase) {
    // First learn where the seed puts the phrase's letters on the bonus board.
    EXPECT_EQ(play({{"Ann", 300}}, "Space\n"), "script");
    std::vector<int> letters;
    for (int sq = 1; sq <= 100; sq++)
        if (square_letter[sq] != -1) letters.push_back(sq);
    // The space in the phrase takes no square, so seven characters give six letters.
    ASSERT_EQ(letters.size(), 6u);  // "fill aa"
    std::vector<int> squares = letters;
    // Fills up with squares that hold no letter; as the two groups cannot overlap, no X deselects
    // an earlier pick.
    for (int sq = 1; squares.size() < 25; sq++)
        if (square_letter[sq] == -1) squares.push_back(sq);

    int at = 45;
    // Players and the default seed must match the first run, or the letters would lie on other
    // squares than those just learned.
    EXPECT_EQ(play({{"Ann", 300}}, "Space\n" + pick(squares, &at) + "y\nEnter\nEnter\n"), "");
    for (int sq : letters) EXPECT_EQ(square_state[sq], STATE_BONUS_SELECTED);
    // All six letters were selected, yet with empty answers the phrase does not count as completed
    // and the score is not doubled.
    EXPECT_EQ(texts("Congratulations.  You have completed the fill-in puzzle.").size(), 0u);
    EXPECT_EQ(player_score[0], 300);
    EXPECT_EQ(fillin_revealed, 0);
}

}  // namespace
