// Questions in a whole game through the headless driver: a player who
// answers wrong, lets the clock run out, then answers right, on fixture data.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/headless_run.h"

namespace {

// The white texts of a stretch of trace, priming left out.
std::vector<trace_event> white_texts(const std::vector<trace_event> &events) {
    std::vector<trace_event> out;
    for (const auto &e : events)
        if (e.ev == "text" && e.num("c") == 15 && !(e.num("x") == 1 && e.num("y") == 1))
            out.push_back(e);
    return out;
}

TEST(QuizGame, WrongThenTimedOutThenRightInAGame) {
    headless_options o;
    o.seed = 11;
    o.files = fixture_file_map();
    // Nine rounds of one square for one player.
    o.files["playcfg.dat"] = "9 1 Ann" + std::string(37, ' ');
    headless_session game(o);

    int questions = 0;
    std::vector<trace_event> all;
    size_t question_start[4] = {};
    bool in_question = false;  // between the Y/N prompt and the verdict
    int record = -1;
    std::string candidate;
    size_t clock_start = 0;
    std::string prompt;  // the prompt on the screen now, "" for none known
    const std::set<std::string> prompts = {"Press <ENTER> when finished.",
                                           "Are you finished (Y/N)?",
                                           "Press any key to continue.",
                                           "Do you want to solve the FILL-IN puzzle (Y/N)?",
                                           "Do you want to solve the PICTURE puzzle (Y/N)?",
                                           "Do you want to use your free card (Y/N)?"};
    for (int step = 0; step < 3000 && game.running(); step++) {
        std::vector<trace_event> events = game.until_idle();
        size_t first_new = all.size();
        all.insert(all.end(), events.begin(), events.end());
        for (size_t i = first_new; i < all.size(); i++) {
            const trace_event &e = all[i];
            if (e.ev != "text") continue;
            std::string s = e.str("s");
            if (prompts.count(s)) prompt = e.num("c") == 15 ? s : "";
            if (e.num("c") != 15) continue;
            if (s == ":20") clock_start = i;  // a question starts with its clock
            if (s == "Is the above answer correct (Y/N)?") {
                if (questions < 4) question_start[questions] = clock_start;
                questions++;
                in_question = true;
            }
            if (s == "Correct!" || s == "Incorrect." || s == "Sorry, your time is up.")
                in_question = false;
            if (e.num("y") == 285 && fixture_question_number(s) >= 0)
                record = fixture_question_number(s);
            if (e.num("y") == 309) candidate = s;
        }
        if (questions > 3) break;
        if (in_question) {
            bool right = fixture_answer_candidate(record, candidate) == 0;
            if (questions == 1) {
                game.send(right ? "n" : "y");  // a miss either way
            } else if (questions == 2) {
                // No answer: the clock runs out. The driver asks for the next
                // line once the wait is over, with the game at its next prompt.
                game.send("wait 40000");
            } else {
                game.send(right ? "y" : "n");  // N until the right one, then Y
            }
        } else if (prompt == "Press <ENTER> when finished.") {
            game.send("Enter");
        } else if (prompt == "Are you finished (Y/N)?") {
            game.send("y");
        } else if (prompt == "Press any key to continue.") {
            game.send("Space");
        } else if (!prompt.empty()) {
            game.send("n");
        } else {
            game.send("x");  // the title screen
        }
    }
    game.finish();
    ASSERT_GE(questions, 3) << "the game never reached three questions";

    // The three questions, each from its clock to the next one.
    auto slice = [&](int q) {
        size_t end = q + 1 < 4 && question_start[q + 1] ? question_start[q + 1] : all.size();
        return std::vector<trace_event>(all.begin() + long(question_start[q]),
                                        all.begin() + long(end));
    };
    auto has = [](const std::vector<trace_event> &ev, const std::string &s, int c = 15) {
        for (const auto &e : ev)
            if (e.ev == "text" && e.str("s") == s && e.num("c") == c) return true;
        return false;
    };

    // 1: a miss: "Incorrect.", and the turn ends without its end message.
    std::vector<trace_event> first = slice(0);
    EXPECT_TRUE(has(first, "Incorrect."));
    EXPECT_FALSE(has(first, "Your turn is now over."));
    EXPECT_FALSE(has(first, "Do you want to solve the FILL-IN puzzle (Y/N)?"));

    // 2: the clock from ":20" to ":00", the time-up message, no verdict.
    std::vector<trace_event> second = slice(1);
    std::vector<std::string> clock;
    for (const auto &e : white_texts(second))
        if (e.num("y") == 32) clock.push_back(e.str("s"));
    ASSERT_EQ(clock.size(), 21u);
    EXPECT_EQ(clock.front(), ":20");
    EXPECT_EQ(clock[10], "10");
    EXPECT_EQ(clock[11], "09");
    EXPECT_EQ(clock.back(), "0");
    EXPECT_TRUE(has(second, "Sorry, your time is up."));
    EXPECT_FALSE(has(second, "Incorrect."));
    EXPECT_FALSE(has(second, "Your turn is now over."));

    // 3: right: "Correct!", then the turn's end with both puzzle offers.
    std::vector<trace_event> third = slice(2);
    EXPECT_TRUE(has(third, "Correct!"));
    EXPECT_TRUE(has(third, "Your turn is now over."));
    EXPECT_TRUE(has(third, "Do you want to solve the FILL-IN puzzle (Y/N)?"));
    EXPECT_TRUE(has(third, "Do you want to solve the PICTURE puzzle (Y/N)?"));
    EXPECT_FALSE(has(third, "Returning to game...")) << "declined on the turn's last square";
}

}  // namespace
