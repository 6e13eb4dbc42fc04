// A try at the picture or the fill-in puzzle, as the player sees and hears
// it: the offer, the template, typing, Backspace, the arrows, the judging and
// the 30-second clock.
#include <cstring>
#include <string>
#include <vector>

#include "quiz/quiz_run.h"
#include "quiz/solve_puzzle.h"

namespace {

using strings = std::vector<std::string>;

// Wraps run() so that a test gives only the puzzle, the offer flag and the key script. Puzzle 0 is
// the picture and puzzle 1 the fill-in phrase. The results expected below are 1 for solved, 0 for
// wrong, 2 for declined and -1 for time run out.
class PuzzleRun : public QuizRun {
  protected:
    // Runs solve_puzzle(puzzle, no_offer) on a board whose fill-in phrase is
    // "fill aa" and whose picture answer is "Big Ben".
    int solve(int puzzle, int no_offer, const std::string &script, int turn = 1) {
        // None of the results the tests expect is -9, so a run that ends before solve_puzzle
        // returns fails the comparison instead of passing by chance.
        int result = -9;
        run(
            script, 1,
            [&] {
                // run() deals the board before it calls this step, so the answers set here are the
                // ones solve_puzzle judges against.
                std::strcpy(fillin_answer, "fill aa");
                std::strcpy(picture_answer, "Big Ben");
                // With three questions a round, turn 3 is the last square, which is what the third
                // case of Declined relies on.
                questions_per_round = 3;
                cur_turn = uint8_t(turn);
            },
            [&] { result = solve_puzzle(puzzle, no_offer); });
        return result;
    }
    // The texts drawn in white on the template and message lines.
    strings entry_lines() const {
        strings out;
        // Entries read "x,y:text", so ",32:" picks out the clock's row. Leaving it out keeps the
        // expected lists free of clock ticks.
        for (const std::string &t : drawn(15))
            if (t.find(",32:") == std::string::npos) out.push_back(t);
        return out;
    }
};

// The offers and the prompt are centred with 8 pixels a character: 46 characters give (640 - 368)
// / 2 = 136. RIGHT and WRONG lie 4 pixels left of what that formula gives (184 and 216), so copy
// their x values and do not compute them.
const char *const FILLIN_OFFER = "136,333:Do you want to solve the FILL-IN puzzle (Y/N)?";
const char *const FILLIN_PROMPT = "164,333:Enter the answer to the fill-in puzzle.";
const char *const RIGHT = "180,333:Congratulations.  You are correct.";
const char *const WRONG = "212,333:Sorry.  You are incorrect.";
// "fill aa" is 7 characters: the template starts at x = 292.
const strings FILLIN_TEMPLATE = {"292,309:-", "300,309:-", "308,309:-",
                                 "316,309:-", "332,309:-", "340,309:-"};

strings join(std::initializer_list<strings> parts) {
    strings out;
    for (const strings &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Enter and F1 come before N in the script and must not answer the offer. Only N does, with result
// 2.
TEST_F(PuzzleRun, Declined) {
    struct Case {
        int puzzle, turn;
        const char *offer, *spoken;
        bool returning;
    } cases[] = {
        {0, 1, "Do you want to solve the PICTURE puzzle (Y/N)?",
         "Do you want to solve the picture puzzle?", true},
        {1, 2, "Do you want to solve the FILL-IN puzzle (Y/N)?",
         "Do you want to solve the fill-in puzzle?", true},
        {1, 3, "Do you want to solve the FILL-IN puzzle (Y/N)?",
         "Do you want to solve the fill-in puzzle?", false},  // the turn's last square
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offer + std::string(c.returning ? "" : ", last square"));
        EXPECT_EQ(solve(c.puzzle, 0, "Enter\nF1\nN\n", c.turn), 2);
        strings expected = {std::string("136,333:") + c.offer};
        strings said = {c.spoken};
        if (c.returning) {
            expected.push_back("240,333:Returning to game...");
            said.push_back("Returning to game...");
            // Text is erased by drawing it again in the background colour 9, so the time between
            // the colour 15 and colour 9 events is how long the message stayed up.
            EXPECT_EQ(
                text_event("Returning to game...", 9).t - text_event("Returning to game...", 15).t,
                1500);
        }
        EXPECT_EQ(drawn(15), expected);
        EXPECT_EQ(spoken(), said);
        EXPECT_EQ(stray_pixels(), 0);
    }
}

// Cells are 8 pixels apart from x = 292, so the space of "fill aa" is at 324 and has no "-" in the
// template. After "fiXl" the cursor is on that space. Two Lefts bring it to the X at 308, the l
// replaces it and moves on to 316, and two Rights pass the space to 332.
TEST_F(PuzzleRun, TypedWithArrowsAndSolvedInAnyCase) {
    EXPECT_EQ(solve(1, 0, "y\ntype fiXl\nLeft\nLeft\nl\nRight\nRight\ntype AA\nEnter\n"), 1);
    // Letters are drawn at y = 309 and the cursor one pixel lower, at 310. The list holds only
    // what is drawn in white, so removing the old cursor does not appear here; the stray_pixels
    // check at the end covers that.
    strings typing = {
        "292,309:f", "300,310:_", "300,309:i", "308,310:_",
        "308,309:X", "316,310:_", "316,309:l", "324,310:_",  // to the space
        "316,310:_", "308,310:_",                            // Left, Left
        "308,309:l", "316,310:_",                            // the X replaced
        "324,310:_", "332,310:_",                            // Right, Right
        "332,309:A", "340,310:_", "340,309:A", "340,310:_",  // the last cell keeps the cursor
    };
    EXPECT_EQ(
        entry_lines(),
        join({{FILLIN_OFFER}, FILLIN_TEMPLATE, {FILLIN_PROMPT, "292,310:_"}, typing, {RIGHT}}));
    EXPECT_EQ(spoken(), (strings{"Do you want to solve the fill-in puzzle?",
                                 "Enter the answer to the fill-in puzzle.",
                                 "Congratulations.  You are correct."}));
    EXPECT_EQ(text_event(":30", 15).num("x"), 304);
    trace_event right = text_event("Congratulations.  You are correct.", 15);
    EXPECT_EQ(text_event("Congratulations.  You are correct.", 9).t - right.t, 3000);
    EXPECT_EQ(stray_pixels(), 0) << "template, cursor, message or clock left on the screen";
}

// A key typed at the space of the phrase moves on without counting, while a space typed at a
// letter's place counts as wrong. In "fi l aa" the third key is a space where an l belongs.
TEST_F(PuzzleRun, JudgedCharacterByCharacter) {
    struct Case {
        const char *name;
        int puzzle, no_offer;
        std::string script;
        int result;
    } cases[] = {
        {"a character at a space place is not written", 1, 1, "type FILLxAA\nEnter\n", 1},
        {"a space typed at a space place", 1, 1, "type fill aa\nEnter\n", 1},
        {"the picture, typed in upper case", 0, 0, "Y\ntype BIG BEN\nEnter\n", 1},
        {"a letter place left empty", 1, 1, "type fill a\nEnter\n", 0},
        {"a wrong letter", 1, 1, "type fill ab\nEnter\n", 0},
        {"a space typed at a letter place", 1, 1, "type fi l aa\nEnter\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(solve(c.puzzle, c.no_offer, c.script), c.result);
        strings lines = entry_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.result ? RIGHT : WRONG);
        // The offer must appear exactly when no_offer is 0, and this is why only the picture case
        // begins its script with Y.
        EXPECT_EQ(shown(c.puzzle ? "Do you want to solve the FILL-IN puzzle (Y/N)?"
                                 : "Do you want to solve the PICTURE puzzle (Y/N)?"),
                  c.no_offer != 1);
        EXPECT_EQ(stray_pixels(), 0);
    }
    // With no offer the entry starts at once, clock first.
    solve(1, 1, "Enter\n");
    EXPECT_EQ(drawn(15).front(), "304,32::30");
    // Enter on an untouched template is judged like any other entry and gives WRONG.
    EXPECT_EQ(entry_lines(), join({FILLIN_TEMPLATE, {FILLIN_PROMPT, "292,310:_", WRONG}}));
}

// Backspace first moves left and then empties the cell it reaches. After "fi" the cursor is at
// 308, so the first Backspace empties 300 and the second 292. The third finds no cell to the left
// and redraws cell 0.
TEST_F(PuzzleRun, BackspaceAndTheEdges) {
    EXPECT_EQ(solve(1, 1, "Backspace\nLeft\ntype fi\nBackspace\nBackspace\nBackspace\nEnter\n"), 0);
    strings edits = {
        "292,309:-", "292,310:_",  // Backspace at cell 0: cell 0 back to "-"
        "292,310:_",               // Left at cell 0 stays
        "292,309:f", "300,310:_", "300,309:i",
        "308,310:_", "300,309:-", "300,310:_",  // Backspace: one left, emptied
        "292,309:-", "292,310:_",               // and again
        "292,309:-", "292,310:_",               // at cell 0 it stays there
    };
    EXPECT_EQ(entry_lines(), join({FILLIN_TEMPLATE, {FILLIN_PROMPT, "292,310:_"}, edits, {WRONG}}));
    EXPECT_EQ(stray_pixels(), 0);
}

// The wait outlasts the 30 seconds, so the clock ends the try with "big" half typed. The result is
// -1, distinct from a wrong answer's 0.
TEST_F(PuzzleRun, TimedOut) {
    EXPECT_EQ(solve(0, 0, "y\ntype big\nwait 60000\nEsc\n"), -1);
    strings clock;
    for (const std::string &t : drawn(15))
        if (t.find(",32:") != std::string::npos) clock.push_back(t);
    EXPECT_EQ(clock.size(), 31u);  // ":30" and 30 ticks
    EXPECT_EQ(clock.front(), "304,32::30");
    // The colon is at x = 304, the tens at 312 and the units at 320. The last tick changes only
    // the units, so a single 0 is drawn there.
    EXPECT_EQ(clock.back(), "320,32:0");
    EXPECT_TRUE(shown("Sorry, your time is up."));
    EXPECT_FALSE(shown("Sorry.  You are incorrect."));
    EXPECT_EQ(spoken().back(), "Sorry, your time is up.");
    EXPECT_EQ(stray_pixels(), 0) << "the typed letters, the cursor or the clock are left";
}

}  // namespace
