// The special squares and the ends of a board, played in-process on a board
// set up for the case: LOSE A TURN, FREE, FREEZE, THAW, a board used up and a
// board frozen.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "board/live_game.h"
#include "support/case_names.h"
#include "support/sound_tables.h"

namespace {

using SquareKinds = LiveGame;

const int Q = 5;  // a question square's kind (5 points)

// LOSE A TURN: the falling glide, then the free-card offer. A card spent
// keeps the turn going; without one, or kept, the turn ends. The square is
// opened either way.
enum card_t { NO_CARD, SPEND, KEEP };
class LoseATurn : public LiveGame, public ::testing::WithParamInterface<card_t> {};

TEST_P(LoseATurn, GlidesThenOffersTheFreeCard) {
    const card_t card = GetParam();
    start([&] {
        set_players(1, 2, {"Ann"});
        first_board();
        only_open({{45, KIND_LOSE_TURN}});
        if (card != NO_CARD) give_free_card(0);
        return play_rounds();
    });
    int result = play([&]() -> std::string {
        if (choosing()) return "Space";
        if (card_offered()) return card == SPEND ? "y" : "n";
        if (offered("PICTURE") || offered("FILL-IN")) return "n";
        if (asking()) return answer_right();
        return "";
    });
    EXPECT_EQ(result, 1);
    // The glide: every divisor of its table in turn, one every 22 ms, with the
    // gate open.
    std::vector<trace_event> loads;  // each divisor as it is loaded
    for (const auto &e : events())
        if (e.ev == "tone" && (loads.empty() || e.num("div") != loads.back().num("div")))
            loads.push_back(e);
    std::vector<long long> loaded;
    for (const auto &e : loads) loaded.push_back(e.num("div"));
    const std::vector<long long> glide(std::begin(LOSE_TURN_GLIDE), std::end(LOSE_TURN_GLIDE));
    auto at = std::search(loaded.begin(), loaded.end(), glide.begin(), glide.end());
    ASSERT_NE(at, loaded.end());
    const size_t from = size_t(at - loaded.begin());
    for (size_t i = 0; i < glide.size(); i++) {
        EXPECT_EQ(loads[from + i].num("gate"), 1) << glide[i];
        EXPECT_EQ(loads[from + i].t - loads[from].t, LOSE_TURN_GLIDE_MS * (long long)i) << glide[i];
    }
    long offer = find_text("Do you want to use your free card (Y/N)?");
    EXPECT_EQ(offer >= 0, card != NO_CARD);
    EXPECT_EQ(free_cards[0], card == KEEP ? 1 : 0);
    // The turn goes on only with the card spent: the board is used up,
    // so the picture is offered by itself and a new board follows.
    bool went_on = card == SPEND;
    EXPECT_EQ(count_text("Setting up game board #"), went_on ? 2 : 1);
    EXPECT_EQ(find_text("Your turn is now over.") >= 0, went_on);
    EXPECT_EQ(board_number, went_on ? 1 : 0);
    if (!went_on) {
        EXPECT_EQ(square_state[45], STATE_CLOSED);
        EXPECT_TRUE(shows_tile(45));
    }
}

INSTANTIATE_TEST_SUITE_P(SquareKinds, LoseATurn, ::testing::Values(NO_CARD, SPEND, KEEP),
                         case_names({"NoCard", "CardSpent", "CardKept"}));

// FREE: the buzz; a card for a player who holds none, drawn in the player's
// marker frame; a player who holds one keeps just the one.
class FreeCard : public LiveGame, public ::testing::WithParamInterface<bool> {};

TEST_P(FreeCard, BuzzesAndGivesOneCardAtMost) {
    const bool holding = GetParam();
    start([&] {
        set_players(1, 1, {"Ann"});
        first_board();
        only_open({{45, KIND_FREE}});
        if (holding) give_free_card(0);
        return play_rounds();
    });
    int result = play([&]() -> std::string {
        if (choosing()) return "Space";
        if (offered("PICTURE") || offered("FILL-IN")) return "n";
        return "";
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(free_cards[0], 1);
    EXPECT_EQ(square_state[45], STATE_CLOSED);
    EXPECT_TRUE(shows_tile(45));
    EXPECT_TRUE(shows_label(FREE_CARD_POS, KIND_FREE));
    // The buzz: 24 times divisor 1000, 27 ms each; the turn goes on.
    long long chosen = events()[size_t(find_text("Press any key to continue.", 0, true))].t;
    long long over = events()[size_t(find_text("Your turn is now over."))].t;
    std::vector<trace_event> buzz;
    for (const auto &e : tones(1000))
        if (e.t >= chosen && e.t < over) buzz.push_back(e);
    ASSERT_EQ(buzz.size(), 24u);
    EXPECT_EQ(buzz.back().t - buzz.front().t, 23 * 27);
    EXPECT_GE(find_text("Your turn is now over."), 0);
}

INSTANTIATE_TEST_SUITE_P(SquareKinds, FreeCard, ::testing::Bool(),
                         case_names({"HoldingNone", "HoldingOne"}));

// FREEZE with exactly five other open squares freezes them all and play
// goes on; with fewer, they show FROZEN and the board is frozen: the game is
// over, and the players choose to play again (Enter) or to leave.
struct freeze_case {
    int others;
    const char *end_key;
    int result;
};
class Freeze : public LiveGame, public ::testing::WithParamInterface<freeze_case> {};

TEST_P(Freeze, FreezesFiveOrFreezesTheBoard) {
    const freeze_case &c = GetParam();
    std::vector<int> others;
    for (int i = 0; i < c.others; i++) others.push_back(2 + 7 * i);
    start([&] {
        set_players(1, 1, {"Ann"});
        first_board();
        std::vector<std::pair<int, int>> open = {{45, KIND_FREEZE}};
        for (int n : others) open.push_back({n, Q});
        only_open(open);
        player_score[0] = 1234;
        return play_rounds();
    });
    int result = play([&]() -> std::string {
        if (choosing()) return choose(45);
        if (offered("PICTURE") || offered("FILL-IN")) return "n";
        if (texts().has("The board has been frozen.  Game over.")) return c.end_key;
        return "";
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(square_state[45], c.others == 5 ? STATE_CLOSED : STATE_OPEN_SPECIAL);
    // A 4000 divisor tone for each square that shows FROZEN.
    long end = find_text(c.others == 5 ? "Your turn is now over."
                                       : "The board has been frozen.  Game over.");
    ASSERT_GE(end, 0);
    size_t frozen_tones = 0;
    for (const auto &e : tones(4000)) frozen_tones += e.t <= events()[size_t(end)].t;
    EXPECT_EQ(frozen_tones, size_t(c.others));
    for (int n : others) EXPECT_TRUE(shows_label(n, LABEL_FROZEN)) << n;
    long over = find_text("The board has been frozen.  Game over.");
    if (c.others == 5) {
        for (int n : others) EXPECT_TRUE(square_is_frozen(n)) << n;
        for (int i = 0; i < 5; i++) EXPECT_EQ(square_state[others[size_t(i)]], i - 100);
        EXPECT_EQ(over, -1);
        EXPECT_GE(find_text("Your turn is now over."), 0);
        return;
    }
    // Fewer than five: the squares keep their states, the game is over.
    for (int n : others) EXPECT_TRUE(square_is_open(n)) << n;
    ASSERT_GE(over, 0);
    EXPECT_EQ(events()[size_t(over)].num("x"), 168);
    EXPECT_EQ(events()[size_t(over)].num("y"), 309);
    long thanks = find_text(
        "Thanks for playing.  Press <ENTER> to play again or any other key to exit.", over);
    ASSERT_GT(thanks, over);
    EXPECT_EQ(events()[size_t(thanks)].num("x"), 24);
    EXPECT_EQ(events()[size_t(thanks)].num("y"), 333);
    EXPECT_GE(find_speak("The board has been frozen.  Game over."), 0);
    EXPECT_GE(
        find_speak("Thanks for playing.  Press enter to play again or any  other key to exit."), 0);
    EXPECT_EQ(find_text("Your turn is now over."), -1);
    if (c.result == 2) {  // play again: the players are reset
        EXPECT_STREQ(player_name[0], "");
        EXPECT_EQ(player_score[0], 0);
        EXPECT_EQ(cur_round, 0);
        EXPECT_EQ(winners[0], 255);
    } else {
        EXPECT_STREQ(player_name[0], "Ann");
        EXPECT_EQ(player_score[0], 1234);
        EXPECT_EQ(cur_round, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(SquareKinds, Freeze,
                         ::testing::Values(freeze_case{5, "", 1}, freeze_case{4, "Enter", 2},
                                           freeze_case{1, "Esc", 0}, freeze_case{0, "x", 0}),
                         case_names({"FiveOthers", "FourOthers", "OneOther", "NoOther"}));

// THAW: every frozen square opens again and takes the covered look, with a
// rising tone a square; with nothing frozen nothing happens.
class Thaw : public LiveGame, public ::testing::WithParamInterface<int> {};

TEST_P(Thaw, OpensEveryFrozenSquare) {
    const int frozen = GetParam();
    start([&] {
        set_players(1, 1, {"Ann"});
        first_board();
        only_open({{45, KIND_THAW}, {3, Q}, {50, KIND_FREE}, {99, Q}});
        for (int n : {3, 50, 99})
            if (frozen) {
                square_state[n] = int8_t(square_state[n] - 100);
                show_square_kind(n, LABEL_FROZEN);
            }
        if (!frozen) only_open({{45, KIND_THAW}});
        return play_rounds();
    });
    int result = play([&]() -> std::string {
        if (choosing()) return "Space";
        if (offered("PICTURE") || offered("FILL-IN")) return "n";
        return "";
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(square_state[45], STATE_CLOSED);
    EXPECT_TRUE(shows_tile(45));
    if (frozen) {
        EXPECT_EQ(square_state[3], 0);
        EXPECT_EQ(square_state[50], STATE_OPEN_SPECIAL);
        EXPECT_EQ(square_state[99], 1);
        for (int n : {3, 50, 99}) EXPECT_TRUE(looks_covered(n)) << n;
        std::vector<long> rising;
        for (long d : divisor_changes())
            if (d > 4000 && d < 4500) rising.push_back(d);
        EXPECT_EQ(rising, (std::vector<long>{4420, 4340, 4260}));
    } else {
        EXPECT_TRUE(tones(4420).empty());
    }
    // The label shows for 1.5 s before the thaw.
    long long chosen = events()[size_t(find_text("Press any key to continue.", 0, true))].t;
    long long over = events()[size_t(find_text("Your turn is now over."))].t;
    EXPECT_GE(over - chosen, 1500 + 2 * 108);
}

INSTANTIATE_TEST_SUITE_P(SquareKinds, Thaw, ::testing::Values(3, 0),
                         ([](const ::testing::TestParamInfo<int> &p) {
                             return std::to_string(p.param) + "Frozen";
                         }));

// A board whose open squares are all frozen ends the game at once, without
// the "Press any key" prompt.
TEST_F(SquareKinds, AllOpenSquaresFrozen) {
    start([&] {
        set_players(1, 1, {"Ann"});
        first_board();
        only_open({{45, Q}, {46, KIND_FREE}});
        square_state[45] = int8_t(square_state[45] - 100);
        square_state[46] = int8_t(square_state[46] - 100);
        return play_rounds();
    });
    int result = play([&]() -> std::string {
        if (texts().has("The board has been frozen.  Game over.")) return "Enter";
        return "";
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(find_text("Press any key to continue."), -1);
    EXPECT_GE(find_text("The board has been frozen.  Game over."), 0);
}

// Every square closed during a turn: the picture is offered by itself and a
// new board follows whatever the answer; the turn goes on on the new board.
enum answer_t { DECLINE, SOLVE, WRONG };
class BoardUsedUp : public LiveGame, public ::testing::WithParamInterface<answer_t> {};

TEST_P(BoardUsedUp, OffersThePictureThenANewBoard) {
    const answer_t a = GetParam();
    start([&] {
        set_players(1, 2, {"Ann"});
        first_board();
        only_open({});
        return play_rounds();
    });
    std::string answer;
    int result = play([&]() -> std::string {
        if (offered("PICTURE") && board_number == 0) {
            answer = picture_answer;
            return a == DECLINE ? "n" : "y";
        }
        if (texts().has("Enter the answer to the picture puzzle."))
            return in_turn({a == SOLVE ? "type " + answer : "type x", "Enter"});
        if (choosing()) return "Space";
        if (asking()) return answer_right();
        if (offered("PICTURE") || offered("FILL-IN")) return "n";
        return "";
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(board_number, 1);
    long offer = find_text("Do you want to solve the PICTURE puzzle (Y/N)?");
    ASSERT_GE(offer, 0);
    // No prompt before the offer: the board was used up.
    long prompt = find_text("Press any key to continue.");
    EXPECT_GT(prompt, offer);
    long second = find_text("Setting up game board #", offer);
    ASSERT_GT(second, offer);
    EXPECT_EQ(events()[size_t(second + 1)].str("s"), "2");
    EXPECT_EQ(find_text("Returning to game...") >= 0, a == DECLINE);
    // The turn went on: its second square on the new board.
    EXPECT_GT(prompt, second);
    EXPECT_GE(find_text("Your turn is now over."), 0);
    if (a == SOLVE) {
        EXPECT_GE(player_score[0], 2000);
    }
}

INSTANTIATE_TEST_SUITE_P(SquareKinds, BoardUsedUp, ::testing::Values(DECLINE, SOLVE, WRONG),
                         case_names({"Declined", "Solved", "Wrong"}));

}  // namespace
