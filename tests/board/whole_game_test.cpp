// A whole game through the driver, as a player plays it: the title cut
// short, the saved set-up confirmed, one round of one question for one
// player answered correctly, then the game goes on to the bonus round.
#include "board/game_run.h"
#include "board/live_game.h"

namespace {

struct driven {
    headless_result result;
    bool asked = false;
};

driven play_one_round(uint32_t seed) {
    headless_options o;
    o.seed = seed;
    o.speech = true;
    o.files = fixture_file_map();
    o.files["playcfg.dat"] = playcfg(1, 1, {"Ann"});
    headless_session s(o);
    screen_texts texts;
    driven d;
    bool title_cut = false;
    while (s.running()) {
        for (const auto &e : s.until_idle()) texts.apply(e);
        if (!s.running()) break;
        std::string line;
        if (texts.has("Press any key to begin.")) break;  // the bonus round
        if (!title_cut) {
            line = "x";
            title_cut = true;
        } else if (texts.has("Are you finished (Y/N)?")) {
            line = "y";
        } else if (texts.has("Press <ENTER> when finished.")) {
            line = "Enter";
        } else if (texts.has("Is the above answer correct (Y/N)?")) {
            d.asked = true;
            int n = fixture_question_number(texts.at_y(285));
            line = texts.at_y(309) == fixture_answer(n, 0) ? "y" : "n";
        } else if (texts.has("Press any key to continue.")) {
            line = "Space";
        } else if (texts.has("Do you want to solve the FILL-IN puzzle (Y/N)?") ||
                   texts.has("Do you want to solve the PICTURE puzzle (Y/N)?") ||
                   texts.has("Do you want to use your free card (Y/N)?")) {
            line = "n";
        } else {
            line = "wait 100";  // the title's pause
        }
        s.send(line);
    }
    d.result = s.finish();
    return d;
}

TEST(WholeGame, OneRoundOneQuestionThroughTheDriver) {
    // The first seed whose square holds a question.
    driven d;
    uint32_t seed = 1;
    for (; seed <= 10; seed++) {
        d = play_one_round(seed);
        if (d.asked) break;
    }
    ASSERT_TRUE(d.asked);
    const headless_result &r = d.result;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The game screen and board 1.
    for (const char *s : {"PICTURE", "FILL-IN", "Quadrelle(tm)", "ROUND:", "SQUARE:", "Ann"})
        EXPECT_TRUE(r.has_text(s)) << s;
    auto board = r.texts("Setting up game board #");
    ASSERT_FALSE(board.empty());
    // The one question answered, the end of the turn, the two offers in
    // order, then the bonus round.
    std::vector<std::string> story;
    for (const auto &e : r.trace)
        if (e.ev == "text" && e.num("c") == 15)
            for (const char *s :
                 {"Correct!", "Your turn is now over.",
                  "Do you want to solve the FILL-IN puzzle (Y/N)?",
                  "Do you want to solve the PICTURE puzzle (Y/N)?", "Press any key to begin."})
                if (e.str("s") == s) story.push_back(s);
    EXPECT_EQ(story, (std::vector<std::string>{"Correct!", "Your turn is now over.",
                                               "Do you want to solve the FILL-IN puzzle (Y/N)?",
                                               "Do you want to solve the PICTURE puzzle (Y/N)?",
                                               "Press any key to begin."}))
        << "seed " << seed;
    // Only one square was played.
    EXPECT_EQ(r.texts("Is the above answer correct (Y/N)?").size(), 2u);  // shown, erased
}

}  // namespace
