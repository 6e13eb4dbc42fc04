// F1 and F2 while the cursor runs: the picture and fill-in puzzles offered,
// declined, solved (with their prizes by board), failed and timed out.
#include <cctype>

#include "board/live_game.h"

namespace {

using PuzzleKeys = LiveGame;

void questions_only() {
    for (int n = 1; n <= 100; n++)
        if (square_kind[n] > 16) square_state[n] = STATE_CLOSED;
}

std::string upper(std::string s) {
    for (char &c : s) c = char(std::toupper(uint8_t(c)));
    return s;
}

// Declined: "Returning to game..." for 1.5 s, the prompt drawn and spoken
// again, and the cursor runs on.
TEST_F(PuzzleKeys, Declined) {
    start([&] {
        set_players(1, 2, {"Ann"});
        first_board();
        questions_only();
        return play_rounds();
    });
    int declined = 0;
    int result = play([&]() -> std::string {
        if (offered("PICTURE") || offered("FILL-IN")) {
            declined++;
            return "n";
        }
        if (choosing()) return declined == 0 ? "F1" : declined == 1 ? "F2" : "Space";
        if (asking()) return answer_right();
        return "";
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(declined, 2 + 2);  // the two keys, then the end of the turn
    EXPECT_EQ(count_text("Returning to game..."), 2);
    long picture = find_text("Do you want to solve the PICTURE puzzle (Y/N)?");
    long fill = find_text("Do you want to solve the FILL-IN puzzle (Y/N)?");
    ASSERT_GE(picture, 0);
    ASSERT_GT(fill, picture);
    // The prompt was taken off for the offer and put back after it.
    long off = find_text("Press any key to continue.", 0, true);
    EXPECT_LT(off, picture);
    long back = find_text("Returning to game...", picture, true);
    long again = find_text("Press any key to continue.", picture);
    EXPECT_GT(again, back);
    EXPECT_GE(find_speak("Press any key to continue.", again), 0);
    long shown = find_text("Returning to game...", picture);
    EXPECT_EQ(events()[size_t(back)].t - events()[size_t(shown)].t, 1500);
    EXPECT_EQ(board_number, 0);
    EXPECT_GE(find_text("Your turn is now over."), 0);
}

// Solved: the picture pays 2000 times the board number plus one and brings a
// new board; the phrase pays 1000 times it and leaves the screen, after which
// F2 offers nothing. Typed in any case, with Backspace, arrows and the space.
TEST_F(PuzzleKeys, SolvedWithPrizesByBoard) {
    start([&] {
        set_players(1, 2, {"Ann"});
        first_board();
        questions_only();
        return play_rounds();
    });
    // F1 on board 0, F2 on board 1, F2 again, F1 on board 1, then a miss.
    const std::vector<std::string> keys = {"F1", "F2", "F2", "F1", "Space"};
    size_t next = 0;
    int result = play([&]() -> std::string {
        if (offered("PICTURE") || offered("FILL-IN")) return "y";
        if (texts().has("Enter the answer to the picture puzzle.")) {
            std::string a = upper(picture_answer);
            if (board_number == 0)
                return in_turn({"type " + a.substr(0, 6) + "Q", "Backspace",
                                "type " + a.substr(6, 3) + "Q", "Left", "Right",
                                "type " + a.substr(9), "Enter"});
            return in_turn({"type " + a, "Enter"});
        }
        if (texts().has("Enter the answer to the fill-in puzzle.")) {
            std::string a = fillin_answer;
            for (size_t i = 0; i < a.size(); i += 2) a[i] = char(std::toupper(uint8_t(a[i])));
            return in_turn({"type " + a, "Enter"});
        }
        if (choosing()) return next < keys.size() ? keys[next++] : "";
        if (asking()) return answer_wrong();
        return "";
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(next, keys.size());
    EXPECT_EQ(count_text("Congratulations.  You are correct."), 3);
    EXPECT_EQ(player_score[0], 2000 + 2000 + 4000);
    EXPECT_EQ(board_number, 2);
    EXPECT_EQ(fillin_revealed, 0);  // the new board's phrase
    // The offers: picture, fill-in, (nothing for the second F2), picture.
    std::vector<std::string> offers;
    for (const auto &e : events())
        if (e.ev == "text" && e.num("c") == 15 && e.str("s").rfind("Do you want to solve", 0) == 0)
            offers.push_back(e.str("s"));
    EXPECT_EQ(offers, (std::vector<std::string>{"Do you want to solve the PICTURE puzzle (Y/N)?",
                                                "Do you want to solve the FILL-IN puzzle (Y/N)?",
                                                "Do you want to solve the PICTURE puzzle (Y/N)?"}));
    // Each solved picture is followed by a new board, announced.
    long first = find_text("Congratulations.  You are correct.");
    long board2 = find_text("Setting up game board #", first);
    ASSERT_GT(board2, first);
    EXPECT_EQ(events()[size_t(board2 + 1)].str("s"), "2");
    long board3 = find_text("Setting up game board #", board2 + 2);
    ASSERT_GT(board3, board2);
    EXPECT_EQ(events()[size_t(board3 + 1)].str("s"), "3");
    // The solved phrase took the fill-in labels off the screen.
    long second = find_text("Congratulations.  You are correct.", first + 1);
    bool labels_erased = false;
    for (size_t i = size_t(second); i < size_t(board3); i++)
        if (events()[i].ev == "text" && events()[i].num("c") == 9 && events()[i].num("x") > 540 &&
            (events()[i].num("y") == 35 || events()[i].num("y") == 59) &&
            !events()[i].str("s").empty())
            labels_erased = true;
    EXPECT_TRUE(labels_erased);
    // The score shown last: 8,000.
    std::string shown;
    for (const auto &e : events())
        if (e.ev == "text" && e.num("y") == 111 && e.num("x") <= 88 && e.num("c") != 9) {
            if (e.num("x") == 88) shown.clear();
            shown = e.str("s") + shown;
        }
    EXPECT_EQ(shown, "8,000");
    EXPECT_EQ(find_text("Your turn is now over."), -1);  // the miss ended it
}

// A wrong answer or the clock ends the turn at once.
struct puzzle_miss {
    const char *key;
    bool late;
};
class WrongOrLate : public LiveGame, public ::testing::WithParamInterface<puzzle_miss> {};

TEST_P(WrongOrLate, EndsTheTurn) {
    const puzzle_miss &c = GetParam();
    start([&] {
        set_players(1, 2, {"Ann"});
        first_board();
        questions_only();
        return play_rounds();
    });
    bool typed = false;
    int result = play([&]() -> std::string {
        if (offered("PICTURE") || offered("FILL-IN")) return "y";
        if (texts().has("Enter the answer to the picture puzzle.") ||
            texts().has("Enter the answer to the fill-in puzzle.")) {
            if (typed) return c.late ? let_run() : "";
            typed = true;
            return c.late ? let_run(35000) : in_turn({"type zz", "Enter"});
        }
        if (choosing()) return find_text("Press any key to continue.", 0, true) < 0 ? c.key : "";
        return "";
    });
    EXPECT_EQ(result, 1);
    EXPECT_GE(find_text(c.late ? "Sorry, your time is up." : "Sorry.  You are incorrect."), 0);
    EXPECT_EQ(find_text("Your turn is now over."), -1);
    EXPECT_EQ(count_text("Press any key to continue."), 1);
    EXPECT_EQ(player_score[0], 0);
    EXPECT_EQ(board_number, 0);
}

INSTANTIATE_TEST_SUITE_P(PuzzleKeys, WrongOrLate,
                         ::testing::Values(puzzle_miss{"F1", false}, puzzle_miss{"F2", true},
                                           puzzle_miss{"F2", false}, puzzle_miss{"F1", true}),
                         ([](const ::testing::TestParamInfo<puzzle_miss> &p) {
                             return std::string(p.param.key) + (p.param.late ? "Late" : "Wrong");
                         }));

}  // namespace
