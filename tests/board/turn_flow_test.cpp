// Turns and rounds played like a player, in-process: the board is dealt from
// the fixture files and then set up for the case (which squares are open and
// what they hold), and the test answers whatever the game asks.
#include "board/live_game.h"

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

}  // namespace
