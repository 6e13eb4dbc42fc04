// Turns and rounds played like a player, in-process: the board is dealt from
// the fixture files and then set up for the case (which squares are open and
// what they hold), and the test answers whatever the game asks.
#include "board/live_game.h"
#include "support/case_names.h"

namespace {

using TurnFlow = LiveGame;

// The squares that were question squares: every special square closed, so
// the cursor can stop only on a question.
void questions_only() {
    for (int n = 1; n <= 100; n++)
        if (square_kind[n] > 16) square_state[n] = STATE_CLOSED;
}

// One round, one player, one question, answered correctly: the end of the
// turn is announced, the fill-in and then the picture puzzle are offered, and
// the game is over after its one round.
TEST_F(TurnFlow, OneRoundOneQuestionAnsweredCorrectly) {
    int8_t state_before[101];
    start([&] {
        set_players(1, 1, {"Ann"});
        first_board();
        questions_only();
        std::memcpy(state_before, square_state, sizeof state_before);
        return play_rounds();
    });
    int result = play([&]() -> std::string {
        if (choosing()) return "Space";
        if (asking()) return answer_right();
        if (offered("FILL-IN") || offered("PICTURE")) return "n";
        return "";
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(cur_round, 2);

    long correct = find_text("Correct!");
    ASSERT_GE(correct, 0);
    long over = find_text("Your turn is now over.", correct);
    ASSERT_GE(over, 0);
    EXPECT_EQ(events()[size_t(over)].num("x"), 232);
    EXPECT_EQ(events()[size_t(over)].num("y"), 285);
    EXPECT_GE(find_speak("Your turn is now over.", over), 0);
    long fill = find_text("Do you want to solve the FILL-IN puzzle (Y/N)?", over);
    long picture = find_text("Do you want to solve the PICTURE puzzle (Y/N)?", over);
    ASSERT_GE(fill, 0);
    ASSERT_GT(picture, fill);
    long erased = find_text("Your turn is now over.", picture, true);
    EXPECT_GT(erased, picture);
    // Declined on the last square of the turn: no "Returning to game...".
    EXPECT_EQ(find_text("Returning to game..."), -1);
    // One square played: the only one closed now, scored by its kind.
    int played = 0;
    for (int n = 1; n <= 100; n++)
        if (state_before[n] != STATE_CLOSED && square_state[n] == STATE_CLOSED) {
            EXPECT_EQ(played, 0) << n;
            played = n;
        }
    ASSERT_GT(played, 0);
    static const int worth[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 50, 100, 500};
    int kind = square_kind[played];
    EXPECT_EQ(player_score[0], kind <= 14 ? worth[kind] : 0);
    // The square shows its piece of the picture.
    int x = square_pos[played].x, y = square_pos[played].y;
    EXPECT_EQ(px(x + 3, y + 3), fixture_tile_colour(board_picture(), played));
}

// A miss (Y on a wrong candidate, N on the right one, or the clock) ends the
// turn at once: no end-of-turn message, no puzzle offers, the square covered
// again and still open.
enum miss_t { YES_TO_WRONG, NO_TO_RIGHT, TIME_OUT };
class AMiss : public LiveGame, public ::testing::WithParamInterface<miss_t> {};

TEST_P(AMiss, EndsTheTurn) {
    const miss_t h = GetParam();
    int open_before = 0;
    start([&] {
        set_players(1, 2, {"Ann"});
        first_board();
        questions_only();
        for (int n = 1; n <= 100; n++) open_before += square_is_open(n);
        return play_rounds();
    });
    bool waited = false;
    int result = play([&]() -> std::string {
        if (choosing()) return "Space";
        if (asking()) {
            if (h == TIME_OUT) {
                if (waited) return let_run();
                waited = true;
                return let_run(25000);
            }
            if (h == YES_TO_WRONG) return texts().at_y(309) == right_answer() ? "n" : "y";
            return "n";
        }
        return "";
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(find_text("Your turn is now over."), -1);
    EXPECT_EQ(find_text("Do you want to solve the FILL-IN puzzle (Y/N)?"), -1);
    EXPECT_EQ(find_text("Correct!"), -1);
    if (h == TIME_OUT) {
        EXPECT_EQ(find_text("Incorrect."), -1);
        long up = find_text("Sorry, your time is up.");
        ASSERT_GE(up, 0);
        // The clock ran from :20 to :00, a second a tick.
        long start_clock = find_text(":20");
        ASSERT_GE(start_clock, 0);
        long nine = find_text("09", start_clock);
        ASSERT_GT(nine, 0);
        long zero = -1;
        for (long i = nine; i < up; i++)
            if (events()[size_t(i)].ev == "text" && events()[size_t(i)].str("s") == "0" &&
                events()[size_t(i)].num("x") == 320 && events()[size_t(i)].num("c") == 15)
                zero = i;
        ASSERT_GT(zero, nine);
        // The low tone for 2 s after the last tick, then the message.
        EXPECT_EQ(events()[size_t(up)].t - events()[size_t(zero)].t, 2000);
        ASSERT_GE(tones(20000).size(), 1u);
        EXPECT_EQ(tones(20000)[0].t, events()[size_t(zero)].t);
    } else {
        EXPECT_GE(find_text("Incorrect."), 0);
    }
    int open_after = 0;
    for (int n = 1; n <= 100; n++) open_after += square_is_open(n);
    EXPECT_EQ(open_after, open_before);
    EXPECT_EQ(player_score[0], 0);
    for (int n = 1; n <= 100; n++)
        if (square_is_open(n)) {
            EXPECT_TRUE(looks_covered(n)) << n;
        }
}

INSTANTIATE_TEST_SUITE_P(TurnFlow, AMiss, ::testing::Values(YES_TO_WRONG, NO_TO_RIGHT, TIME_OUT),
                         case_names({"YesToAWrongAnswer", "NoToTheRightOne", "TimeUp"}));

// After a miss the free card is offered: spent, it shows the correct answer
// for 4 s, wins the square, wipes the marker, and the turn goes on; kept, the
// turn ends and the card stays.
class FreeCardAfterAMiss : public LiveGame, public ::testing::WithParamInterface<bool> {};

TEST_P(FreeCardAfterAMiss, WinsTheSquareOrEndsTheTurn) {
    const bool spend = GetParam();
    start([&] {
        set_players(1, 2, {"Ann"});
        first_board();
        questions_only();
        give_free_card(0);
        return play_rounds();
    });
    int questions = 0;
    int result = play([&]() -> std::string {
        if (choosing()) return "Space";
        // The first question missed, the second answered.
        if (asking()) return find_text("Incorrect.") < 0 ? answer_wrong() : answer_right();
        if (card_offered()) {
            questions++;
            return spend ? "y" : "n";
        }
        if (offered("FILL-IN") || offered("PICTURE")) return "n";
        return "";
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(questions, 1);
    long offer = find_text("Do you want to use your free card (Y/N)?");
    ASSERT_GE(offer, 0);
    EXPECT_GT(offer, find_text("Incorrect."));
    EXPECT_GE(find_speak("Do you want to use your free card?", offer), 0);
    int x = square_pos[FREE_CARD_POS].x, y = square_pos[FREE_CARD_POS].y;
    if (spend) {
        long shown = find_text("The correct answer is ", offer);
        ASSERT_GE(shown, 0);
        EXPECT_EQ(events()[size_t(shown)].num("x"), 236);
        EXPECT_EQ(events()[size_t(shown)].num("y"), 285);
        long gone = find_text("The correct answer is ", shown, true);
        ASSERT_GT(gone, shown);
        EXPECT_EQ(events()[size_t(gone)].t - events()[size_t(shown)].t, 4000);
        EXPECT_EQ(free_cards[0], 0);
        // The marker is a plain light-blue block.
        for (int r = 0; r < 18; r++)
            for (int c = 0; c < 40; c++) ASSERT_EQ(px(x + c, y + r), 9) << c << "," << r;
        // Two squares won, the turn played to its end.
        EXPECT_GE(find_text("Your turn is now over."), 0);
        EXPECT_EQ(count_text("Correct!"), 1);
        EXPECT_GT(player_score[0], 0);
    } else {
        EXPECT_EQ(find_text("The correct answer is "), -1);
        EXPECT_EQ(free_cards[0], 1);
        EXPECT_TRUE(shows_label(FREE_CARD_POS, KIND_FREE));
        EXPECT_EQ(find_text("Your turn is now over."), -1);
        EXPECT_EQ(player_score[0], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(TurnFlow, FreeCardAfterAMiss, ::testing::Bool(),
                         case_names({"Kept", "Spent"}));

// Two players, two rounds: each player's turn is announced in light red, the
// counters show the round and the square, the last round and last square in
// light red and spoken.
TEST_F(TurnFlow, RoundsAndPlayers) {
    start([&] {
        set_players(2, 1, {"Ann", "Bob"});
        first_board();
        questions_only();
        return play_rounds();
    });
    int result = play([&]() -> std::string {
        if (choosing()) return "Space";
        if (asking()) return answer_wrong();
        return "";
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(cur_round, 3);
    std::vector<std::string> turns;
    for (const auto &e : events())
        if (e.ev == "speak" && (e.str("s") == "Ann" || e.str("s") == "Bob")) {
            turns.push_back(e.str("s"));
        }
    // Round 1: the name for the turn; round 2 (the last): the name for the
    // turn, for the last round and for the last square.
    std::vector<std::string> expected = {"Ann", "Ann", "Bob", "Bob", "Ann",
                                         "Ann", "Ann", "Bob", "Bob", "Bob"};
    EXPECT_EQ(turns, expected);
    int last_round = 0;
    for (const auto &e : events())
        if (e.ev == "speak" && e.str("s") == "this is the last round ") last_round++;
    EXPECT_EQ(last_round, 2);
    // The round counter: "1" in white, then "2" in light red.
    bool round2_red = false, round1_white = false;
    for (const auto &e : events()) {
        if (e.ev != "text" || e.num("y") != 11) continue;
        if (e.str("s") == "1" && e.num("x") == 192 && e.num("c") == 15) round1_white = true;
        if (e.str("s") == "2" && e.num("x") == 192 && e.num("c") == 12) round2_red = true;
    }
    EXPECT_TRUE(round1_white);
    EXPECT_TRUE(round2_red);
    // Each turn's name and score in light red, then back to white.
    EXPECT_EQ(count_text("Ann"), 1 + 2 * 2);  // the game screen, then each turn red and white
    EXPECT_EQ(count_text("Bob"), 1 + 2 * 2);
}

}  // namespace
