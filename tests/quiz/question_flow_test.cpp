// Asking a question, as the player sees and hears it: the candidates, Y and
// N, the 20-second clock, the time-out, the free card.
#include <string>
#include <vector>

#include "quiz/ask_question.h"
#include "quiz/quiz_run.h"
#include "services/ega.h"

namespace {

using strings = std::vector<std::string>;

// A seed whose candidates come in an order that pred accepts.
uint32_t seed_where(const std::function<bool(const std::vector<int> &)> &pred) {
    // find_seed seeds the generator before each call, and candidate_order then makes the same
    // draws as ask_question. run() seeds it again just before prepare(), so the order holds only
    // as long as prepare() draws no random numbers.
    return find_seed([&] { return pred(candidate_order()); });
}

// Candidate 0 is the correct answer in the record, so o[0] == 0 means that the right answer is
// shown first.
TEST_F(QuizRun, YesOnTheCorrectFirstCandidate) {
    uint32_t seed = seed_where([](const std::vector<int> &o) { return o[0] == 0; });
    int s = 0, rec = 0, result = -1;
    // The square can be looked up only inside prepare(), because the board is dealt within run().
    run(
        "y\n", seed, [&] { s = question_square(), rec = record_of(s); },
        [&] { result = ask_question(s); });
    EXPECT_EQ(result, 1);
    const std::string q = fixture_question(rec), right = fixture_answer(rec, 0);
    // The whole list of white texts is compared, so a clock tick, a second candidate or an offer
    // would fail here too.
    EXPECT_EQ(drawn(15),
              (strings{"304,32::20", centred(q, 285), centred(right, 309),
                       "184,333:Is the above answer correct (Y/N)?", "288,333:Correct!"}));
    EXPECT_EQ(spoken(), (strings{fixture_question_speech(rec), "is it ",
                                 fixture_answer_speech(rec, 0), "Yes!  You are correct."}));
    EXPECT_EQ(text_event("Correct!", 9).t - text_event("Correct!", 15).t, 2000);
    EXPECT_FALSE(shown("Do you want to use your free card (Y/N)?"));
    EXPECT_EQ(stray_pixels(), 0) << "something of the question is left on the screen";
}

// Each case ends with result 0, whether the player accepts a wrong candidate or turns down the
// right one.
TEST_F(QuizRun, WrongAnswers) {
    struct Case {
        const char *name;
        // candidate_order stops at the correct answer, so a list of four means that the first
        // three are wrong. The fourth avoids those three and can only be the correct one.
        std::function<bool(const std::vector<int> &)> order;
        std::string script;
        int candidates_shown;
    } cases[] = {
        {"Y on a wrong first candidate", [](auto &o) { return o[0] != 0; }, "y\n", 1},
        {"N on the correct first candidate", [](auto &o) { return o[0] == 0; }, "n\n", 1},
        {"N on three wrong, then N on the correct fourth", [](auto &o) { return o.size() == 4; },
         "n\nn\nn\nn\n", 4},
        {"keys other than Y and N change nothing", [](auto &o) { return o[0] != 0; },
         "Esc\nF1\nF2\nEnter\nLeft\nUp\nSpace\n5\ny\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t seed = seed_where(c.order);
        // The order found by seed_where was thrown away, so the same seed is used to draw it again
        // for the expected texts. run() seeds the generator afresh, so these draws do not disturb
        // the question.
        seed_random(seed);
        std::vector<int> order = candidate_order();
        int s = 0, rec = 0, result = -1;
        run(
            c.script, seed, [&] { s = question_square(), rec = record_of(s); },
            [&] { result = ask_question(s); });
        EXPECT_EQ(result, 0);
        strings expected = {"304,32::20", centred(fixture_question(rec), 285)};
        // The Y/N prompt is drawn once, with the first candidate, and stays while later candidates
        // replace each other at y = 309.
        for (int i = 0; i < c.candidates_shown; i++) {
            expected.push_back(centred(fixture_answer(rec, order[i]), 309));
            if (i == 0) expected.push_back("184,333:Is the above answer correct (Y/N)?");
        }
        expected.push_back("280,333:Incorrect.");
        EXPECT_EQ(drawn(15), expected);
        strings said = spoken();
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back(), "Sorry, you are incorrect.");
        // One speech for the question, two for each candidate ("is it " and the answer) and one
        // for the verdict: four candidates give 1 + 8 + 1 = 10.
        EXPECT_EQ(int(said.size()), 1 + 2 * c.candidates_shown + 1);
        EXPECT_EQ(text_event("Incorrect.", 9).t - text_event("Incorrect.", 15).t, 2000);
        EXPECT_FALSE(shown("Do you want to use your free card (Y/N)?")) << "no card, no offer";
        EXPECT_EQ(stray_pixels(), 0);
    }
}

// Runs the clock out with sound on and off, since the low tone delays the message only when sound
// is on.
TEST_F(QuizRun, TimeOut) {
    for (int sound : {1, 0}) {
        SCOPED_TRACE(sound ? "sound on" : "sound off");
        int s = 0, result = -1;
        std::string reason = run(
            "wait 60000\nEsc\n", 5, [&] { s = question_square(), sound_on = uint8_t(sound); },
            [&] { result = ask_question(s); });
        // An empty reason means that ask_question returned by itself when the time was up.
        EXPECT_EQ(reason, "");
        EXPECT_EQ(result, 0);
        // The clock: ":20", then one second off at each change of the time.
        strings clock;
        for (const std::string &t : drawn(15))
            if (t.find(",32:") != std::string::npos) clock.push_back(t);
        // Only the digits that change are redrawn: both at x = 312 down to 10 and again for 09,
        // where the tens change, then just the units at 320. That makes 1 + 10 + 1 + 9 = 21 texts.
        strings expected = {"304,32::20"};
        for (int n = 19; n >= 10; n--) expected.push_back("312,32:" + std::to_string(n));
        expected.push_back("312,32:09");
        for (int n = 8; n >= 0; n--) expected.push_back("320,32:" + std::to_string(n));
        EXPECT_EQ(clock, expected);
        // A click (divisor 15000) with every tick, then the low tone (20000);
        // with sound off the gate never opens.
        int openings = 0, low_tones = 0, gate = 0;
        for (const auto &e : body_events()) {
            if (e.ev != "tone") continue;
            // Counts a change of the gate from closed to open, not each tone event, so a tone
            // whose pitch changes while it sounds counts once. With sound on, 20 ticks and the low
            // tone make 21.
            openings += gate == 0 && e.num("gate") == 1;
            low_tones += e.num("gate") == 1 && e.num("div") == 20000;
            gate = int(e.num("gate"));
        }
        EXPECT_EQ(openings, sound ? 21 : 0);
        EXPECT_EQ(low_tones, sound);
        // The low tone for 2 s (with sound), then the message for 2 s.
        trace_event up = text_event("Sorry, your time is up.", 15);
        // text_event compares the whole string, so "10" does not match "0".
        trace_event last_tick = text_event("0", 15);  // ":00": the units digit alone
        // text_event gives t = -1 when the text was never drawn, and the differences below would
        // then mean nothing.
        ASSERT_GE(up.t, 0);
        EXPECT_EQ(up.t - last_tick.t, sound ? 2000 : 0);
        EXPECT_EQ(text_event("Sorry, your time is up.", 9).t - up.t, 2000);
        EXPECT_FALSE(shown("Correct!"));
        EXPECT_FALSE(shown("Incorrect."));
        EXPECT_EQ(spoken().back(), "Sorry, your time is up.");
        EXPECT_EQ(timer_seconds, 0);
        EXPECT_EQ(stray_pixels(), 0) << "the clock or a message is left on the screen";
    }
}

// The first candidate is made wrong and answered with Y, which leads to the offer. Spending the
// card turns the result into 1 and takes the count to 0; keeping it leaves 0 and 1.
TEST_F(QuizRun, FreeCard) {
    struct Case {
        const char *name;
        std::string script;
        int result, cards_left;
    } cases[] = {
        {"spent", "y\ny\n", 1, 0},
        {"kept", "y\nn\n", 0, 1},
        {"a key typed before the offer does not answer it", "y\n+y\nn\n", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t seed = seed_where([](auto &o) { return o[0] != 0; });
        int s = 0, rec = 0, result = -1;
        run(
            c.script, seed,
            [&] {
                // The marker is drawn at FREE_CARD_POS + 2 to match cur_player = 2 and
                // free_cards[2]; the three must name the same player.
                s = question_square(), rec = record_of(s);
                cur_player = 2;
                free_cards[2] = 1;
                // The player's marker: a covered square in the card frame.
                ega_square_frame(square_pos[FREE_CARD_POS + 2].x, square_pos[FREE_CARD_POS + 2].y,
                                 4, 12, 0);
            },
            [&] { result = ask_question(s); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(free_cards[2], c.cards_left);
        const std::string offer = "Do you want to use your free card (Y/N)?";
        trace_event incorrect = text_event("Incorrect.", 9);
        trace_event asked = text_event(offer, 15);
        ASSERT_GE(asked.t, 0);
        EXPECT_EQ(asked.num("x"), 160);
        EXPECT_EQ(asked.num("y"), 333);
        // "Incorrect." and the offer share the row y = 333, so the first must be erased before the
        // second is drawn.
        EXPECT_GE(asked.t, incorrect.t);
        EXPECT_GE(text_event(offer, 9).t, 0) << "the offer is erased";
        strings said = spoken();
        const std::string right = fixture_answer(rec, 0);
        if (c.result == 1) {
            trace_event intro = text_event("The correct answer is ", 15);
            // 236 centres the 21 characters without the trailing space: (640 - 168) / 2.
            EXPECT_EQ(intro.num("x"), 236);
            EXPECT_EQ(intro.num("y"), 285);
            trace_event answer = text_event(right, 15);
            EXPECT_EQ(answer.num("x"), (640 - 8 * int(right.size())) / 2);
            EXPECT_EQ(answer.num("y"), 309);
            EXPECT_EQ(text_event("The correct answer is ", 9).t - intro.t, 4000);
            // said[2] is the wrong candidate, which depends on the seed. It is compared with
            // itself, so this list checks only its place.
            EXPECT_EQ(said,
                      (strings{fixture_question_speech(rec), "is it ", said[2],
                               "Sorry, you are incorrect.", "Do you want to use your free card?",
                               "The correct answer is ", fixture_answer_speech(rec, 0)}));
            // The marker is wiped into a plain light-blue block.
            EXPECT_EQ(stray_pixels(), 0);
        } else {
            EXPECT_FALSE(shown("The correct answer is "));
            EXPECT_EQ(said.back(), "Do you want to use your free card?");
            // With the card kept, the marker's 40 x 18 = 720 pixels are all that may differ from
            // the background.
            EXPECT_EQ(stray_pixels(), 40 * 18) << "the marker stays";
        }
    }
}

// Colour 15 draws and speaks the prompt, while colour 9 erases it silently, so it is spoken once
// for the two calls.
TEST_F(QuizRun, PressAnyKeyPrompt) {
    run(
        "", 1, [] {},
        [] {
            press_any_key_prompt(15);
            press_any_key_prompt(9);
        });
    EXPECT_EQ(drawn(15), (strings{"220,333:Press any key to continue."}));
    EXPECT_EQ(drawn(9), (strings{"220,333:Press any key to continue."}));
    EXPECT_EQ(spoken(), (strings{"Press any key to continue."}));
}

}  // namespace
