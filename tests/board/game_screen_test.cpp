// The game screen's furniture and each new board, in-process with the trace:
// the fill-in phrase filled letter by letter, the board set-up, the round and
// square counters, the bonus form of the screen.
#include "board/live_game.h"
#include "services/ega.h"

namespace {

using GameScreen = LiveGame;

// Every pixel inside the phrase panel is its light blue.
bool phrase_line_empty() {
    for (int y = 52; y < 68; y++)
        for (int x = 128; x < 512; x++)
            if (plat_frame()[y * SCREEN_W + x] != 9) return false;
    return true;
}

// The last letter of the phrase won: the square shows its letter, the sparkle
// runs, the letter goes into the phrase, and the completed phrase pays
// 1000 times the board number plus one and leaves the screen.
TEST_F(GameScreen, FillInCompletedLetterByLetter) {
    int last = 0;
    start([&] {
        set_players(1, 1, {"Ann"});
        first_board();
        // Every letter square but one already won, its letter in the phrase.
        for (int n = 1; n <= 100; n++) {
            if (square_letter[n] == -1) continue;
            if (last == 0) {
                last = n;
                continue;
            }
            square_state[n] = STATE_CLOSED;
            int x = fillin_x + 16 * square_letter_pos[n];
            ega_glyph(x, 54, 5, 27);
            ega_glyph(x, 54, 5, square_letter[n]);
        }
        int8_t kind = square_kind[last];
        only_open({{last, kind}});
        for (int n = 1; n <= 100; n++)
            if (square_letter[n] != -1 && n != last) square_state[n] = STATE_CLOSED;
        player_score[0] = 0;
        return play_rounds();
    });
    int result = play([&]() -> std::string {
        if (choosing()) return "Space";
        if (asking()) return answer_right();
        if (offered("PICTURE")) return "n";
        return "";
    });
    EXPECT_EQ(result, 1);
    ASSERT_GT(last, 0);
    static const int worth[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 50, 100, 500};
    int kind = square_kind[last];
    EXPECT_EQ(player_score[0], (kind <= 14 ? worth[kind] : 0) + 1000);
    // The sparkle: 72 tones of divisor 400 (every other step of 144), 18 ms a step.
    long done = find_text("Congratulations.  You have completed the fill-in puzzle.");
    ASSERT_GE(done, 0);
    std::vector<trace_event> sparkle;
    for (const auto &e : tones(400))
        if (e.t < events()[size_t(done)].t) sparkle.push_back(e);
    ASSERT_EQ(sparkle.size(), 72u);
    EXPECT_EQ(sparkle.back().t - sparkle.front().t, 71 * 2 * 18);
    EXPECT_EQ(events()[size_t(done)].num("x"), 96);
    EXPECT_EQ(events()[size_t(done)].num("y"), 333);
    EXPECT_GE(find_speak("Congratulations.  You have completed the fill-in puzzle."), 0);
    long gone = find_text("Congratulations.  You have completed the fill-in puzzle.", done, true);
    EXPECT_EQ(events()[size_t(gone)].t - events()[size_t(done)].t, 2500);
    EXPECT_GT(done, find_text("Correct!"));
    // The phrase and its labels are gone; the fill-in puzzle is over, so it
    // is not offered at the end of the turn.
    EXPECT_TRUE(phrase_line_empty());
    EXPECT_EQ(fillin_revealed, 1);
    EXPECT_EQ(find_text("Do you want to solve the FILL-IN puzzle (Y/N)?"), -1);
    EXPECT_GE(find_text("Do you want to solve the PICTURE puzzle (Y/N)?"), 0);
    EXPECT_TRUE(shows_tile(last));
}

// A later board: the rest of the old picture shown, the announcement, the
// old phrase taken off, the deal, every square covered again one by one, the
// new phrase and labels, the announcement taken off.
TEST_F(GameScreen, SetUpALaterBoard) {
    std::string old_labels[4];
    int first_picture = 0;
    start([&] {
        set_players(3, 1, {"Ann"});
        cur_round = 2;
        first_board();
        for (int n = 1; n <= 100; n += 3) square_state[n] = STATE_CLOSED;
        for (int i = 0; i < 4; i++) old_labels[i] = puzzle_label[i];
        first_picture = board_picture();
        setup_board();
        return 0;
    });
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(board_number, 1);
    long first_end = find_text("One moment please.", 0, true);
    long announce = find_text("Setting up game board #", first_end);
    ASSERT_GT(announce, 0);
    const trace_event &number = events()[size_t(announce + 1)];
    EXPECT_EQ(number.str("s"), "2");
    EXPECT_EQ(number.num("x"), 408);
    EXPECT_EQ(number.num("y"), 309);
    long moment = find_text("One moment please.", announce);
    ASSERT_GT(moment, announce);
    // The old fill-in labels erased, the deal, then 100 squares covered at
    // 108 ms each before the new labels and the end of the announcement.
    long erased_label = find_text(old_labels[2], moment, true);
    EXPECT_GT(erased_label, moment);
    long off = find_text("One moment please.", moment, true);
    ASSERT_GT(off, moment);
    EXPECT_EQ(events()[size_t(off)].t - events()[size_t(moment)].t, 100 * 108);
    EXPECT_GE(find_text("Setting up game board #", moment, true), 0);
    for (int n = 1; n <= 100; n++) EXPECT_TRUE(looks_covered(n)) << n;
    EXPECT_NE(board_picture(), first_picture);
    EXPECT_EQ(fillin_revealed, 0);
    EXPECT_EQ(find_speak("2"), find_speak("Setting up game board #", find_speak("1") + 1) + 1);
}

// In the bonus round (after the last round) only "One moment please." shows.
TEST_F(GameScreen, SetUpTheBonusBoard) {
    start([&] {
        set_players(2, 1, {"Ann"});
        cur_round = 3;
        draw_game_screen(1);
        board_number = -1;
        setup_board();
        return 0;
    });
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(find_text("Setting up game board #"), -1);
    EXPECT_GE(find_text("One moment please."), 0);
    EXPECT_EQ(find_text("ROUND:"), -1);
    EXPECT_EQ(find_text("SQUARE:"), -1);
    EXPECT_GE(find_text("Quadrelle(tm)"), 0);
    // Only the current player's panels; the free-card frames are not drawn.
    EXPECT_EQ(px(20, 90), 9);
    EXPECT_EQ(px(550, 90), 1);
    EXPECT_EQ(px(40, 140), 1);
    EXPECT_EQ(px(112 + 200, 80 + 2), 9);  // the board panel
}

// The counters: one digit at x 192 / 512, two digits 8 pixels left; light red
// in the last round and on the last square; what was shown is erased first.
TEST_F(GameScreen, RoundAndSquareCounters) {
    start([&] {
        set_players(12, 10, {"Ann", "Bob"});
        cur_player = 1;
        draw_game_screen(0);
        const int steps[][2] = {{9, 9}, {10, 10}, {12, 1}};
        for (const auto &s : steps) {
            cur_round = uint8_t(s[0]);
            cur_turn = uint8_t(s[1]);
            show_round_and_square();
        }
        return 0;
    });
    EXPECT_EQ(finish(), 0);
    std::vector<std::string> seen;
    for (const auto &e : events())
        if (e.ev == "text" && e.num("y") == 11 && e.num("x") >= 184 && e.num("x") <= 512 &&
            e.str("s") != "SQUARE:")
            seen.push_back(e.str("s") + "@" + std::to_string(e.num("x")) + "c" +
                           std::to_string(e.num("c")));
    // First what the counters showed before (two blanks at the start of a
    // run) is erased.
    ASSERT_EQ(seen.size(), 12u);
    EXPECT_EQ(seen[0].substr(seen[0].find('@')), "@192c9");
    EXPECT_EQ(seen[1].substr(seen[1].find('@')), "@512c9");
    seen[0] = "  @192c9";
    seen[1] = "  @512c9";
    std::vector<std::string> expected = {
        "  @192c9",  "  @512c9",  "9@192c15", "9@512c15", "9@192c9",   "9@512c9",
        "10@184c15", "10@504c12", "10@184c9", "10@504c9", "12@184c12", "1@512c15",
    };
    EXPECT_EQ(seen, expected);
    std::vector<std::string> said;
    for (const auto &e : events())
        if (e.ev == "speak") said.push_back(e.str("s"));
    EXPECT_EQ(said, (std::vector<std::string>{"this is your last turn in this round ", "Bob", ".",
                                              "this is the last round ", "Bob", "."}));
}

}  // namespace
