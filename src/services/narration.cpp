// The listening mode's words: each change a sighted player notices, said
// after the game's own speech, and the state in words on request. Nothing
// here draws, waits or draws a random number, and nothing is said while the
// mode is off.
#include "services/narration.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "services/speech.h"
#include "state/game_state.h"

namespace {

// Turns game events into spoken sentences and keeps enough state to describe the current screen on
// request. The narrate calls first record what changed, then build a sentence and pass it to say,
// which remembers it for repeating. That recording goes on while the mode is off, so a listener
// who switches it on in mid-game still gets a correct answer. Scores, names and rounds are not
// copied but read from the game state at the moment of speaking, so callers must update that state
// first.
narr_screen screen = narr_screen::title;
std::string last_said;
std::string setup_said;  // the set-up form's field, as last said
std::string hall_said;   // the hall of fame's tables
// A slot of -1 means that no answer is on offer, and where() then stays silent on the question
// screen.
int offered_slot = -1, offered_candidate = 0;
int bonus_chosen = 0;
int puzzle_tried = 0;  // 0 the picture, 1 the fill-in
// Indexed by position in the phrase, from 0; a zero entry is a letter not yet fallen and is spoken
// as "blank".
char fallen[31];       // the phrase's letters that fell into place on this board

bool on() { return plat_listening(); }

// The game moves to another screen: a watcher hears its name (the page
// describes its picture with it).
void move_to(narr_screen s) {
    // Indexed by narr_screen, so the order must follow that enum. The empty entry is the puzzle
    // screen, whose name depends on puzzle_tried and is chosen below.
    static const char *const names[] = {
        "the title screen", "the set-up form", "the game board", "a question", "",
        "the bonus round",  "the hall of fame"};
    // Staying on the same screen is not traced again, so callers may repeat a move freely.
    if (s == screen) return;
    screen = s;
    if (s == narr_screen::puzzle)
        plat_trace_screen(puzzle_tried == 0 ? "the picture puzzle" : "the fill-in puzzle");
    else
        plat_trace_screen(names[int(s)]);
}

// The letter a square hides (1 is a).
char letter_of(int s) { return char(square_letter[s] + 96); }

void say(const std::string &text) {
    // Kept before speaking so that the repeat key finds it; an answer to "where are we" passes
    // through here too and becomes the text to repeat.
    last_said = text;
    speak(text.c_str());
}

// A name less its trailing blanks.
std::string name_of(int p) {
    // The length is capped at 10, so a name that fills its field needs no terminating zero.
    std::string n(player_name[p], strnlen(player_name[p], 10));
    while (!n.empty() && n.back() == ' ') n.pop_back();
    // A name of blanks only becomes "player 1" for player index 0.
    return n.empty() ? "player " + std::to_string(p + 1) : n;
}

// Indexed by player number, 0 to 3.
const char *const corner[4] = {"top left", "top right", "bottom left", "bottom right"};

std::string kind_words(int kind) {
    // The leading 0 lets a kind index the table directly: kind 11 gives 20 points and kind 14
    // gives 500.
    static const int worth[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 50, 100, 500};
    if (kind >= 1 && kind <= 14) return std::to_string(worth[kind]) + " points";
    switch (kind) {
        case KIND_TRIPLE:
            return "triple your score";
        case KIND_DOUBLE:
            return "double your score";
        case KIND_FREE:
            return "FREE, a free card";
        case KIND_FREEZE:
            return "FREEZE";
        case KIND_THAW:
            return "THAW";
        case KIND_LOSE_TURN:
            return "LOSE A TURN";
        default:
            return "frozen";
    }
}

// Squares count from 1, row by row, ten to a row: for 47, 46 / 10 + 1 is row 5 and 46 % 10 + 1 is
// column 7.
std::string square_words(int s) {
    return "row " + std::to_string((s - 1) / 10 + 1) + ", column " +
           std::to_string((s - 1) % 10 + 1);
}

// The phrase as far as it is open: "seven letters, three words: blank, e,
// blank blank".
std::string phrase_words(bool fresh = false) {
    // With fresh set, a fillin_revealed of 1 is ignored, so a newly dealt phrase is not announced
    // as solved. An empty answer counts as solved either way.
    if ((fillin_revealed == 1 && !fresh) || fillin_answer[0] == 0)
        return "The fill-in phrase is solved.";
    int length = int(strnlen(fillin_answer, 30));
    const char *open = fallen;
    int letters = 0, words = 1;
    std::string shown;
    for (int i = 0; i < length; i++) {
        if (fillin_answer[i] == ' ') {
            words++;
            shown += ",";
            continue;
        }
        letters++;
        // A comma closes each word and the next letter adds the space after it. With "he is" and
        // only the e fallen, the result is "4 letters, 2 words: blank e, blank blank".
        if (!shown.empty() && shown.back() != ',') shown += " ";
        if (!shown.empty() && shown.back() == ',') shown += " ";
        shown += open[i] ? std::string(1, open[i]) : "blank";
    }
    return "The fill-in phrase, " + std::to_string(letters) + " letters, " + std::to_string(words) +
           (words == 1 ? " word: " : " words: ") + shown + ".";
}

// A puzzle's two labels: its category and its answer type.
std::string labels_words(int puzzle) {
    // Puzzle 0 uses labels 0 and 1, puzzle 1 uses labels 2 and 3.
    const char *category = puzzle_label[2 * puzzle], *type = puzzle_label[2 * puzzle + 1];
    if (!category[0] && !type[0]) return "";
    return std::string(puzzle == 0 ? "The picture: " : "The fill-in: ") + category + ", " + type +
           ". ";
}

std::string players_words() {
    std::string s;
    // last_player is an index, not a count, so the loop includes it.
    for (int p = 0; p <= last_player; p++) {
        s += name_of(p) + (p == cur_player ? ", in light red, " : ", in white, ") + corner[p] +
             ", score " + std::to_string(player_score[p]);
        s += free_cards[p] ? ", a free card. " : ". ";
    }
    return s;
}

std::string board_words() {
    std::string s = "The game board, round " + std::to_string(cur_round) + " of " +
                    std::to_string(num_rounds) + ", square " + std::to_string(cur_turn) + " of " +
                    std::to_string(questions_per_round) + ". It is " + name_of(cur_player) +
                    "'s turn. " + players_words();
    int open = 0;
    for (int n = 1; n <= 100; n++)
        if (square_is_open(n)) open++;
    s += std::to_string(open) + " squares open. ";
    s += labels_words(0) + labels_words(1);
    s += phrase_words();
    return s;
}

void where() {
    switch (screen) {
        case narr_screen::title:
            say("The title screen. Press any key.");
            break;
        case narr_screen::setup:
            say("The set-up form. " + setup_said);
            break;
        case narr_screen::board:
            say(board_words());
            break;
        case narr_screen::question:
            if (offered_slot >= 0)
                say("A question for " + name_of(cur_player) + ": " + question_speech[offered_slot] +
                    " Is it " + answer_speech[offered_candidate][offered_slot] + "? " +
                    std::to_string(timer_seconds) + " seconds left.");
            break;
        case narr_screen::puzzle:
            say(std::string(puzzle_tried == 0 ? "The picture puzzle, " : "The fill-in puzzle, ") +
                std::to_string(timer_seconds) + " seconds left. " + labels_words(puzzle_tried) +
                (puzzle_tried == 1 ? phrase_words() : ""));
            break;
        case narr_screen::bonus:
            say("The bonus round for " + name_of(cur_player) + ", " + std::to_string(bonus_chosen) +
                " squares chosen.");
            break;
        case narr_screen::hall:
            say("The hall of fame. " + hall_said);
            break;
    }
}

void on_key(int request) {
    // Any request other than LISTEN_WHERE repeats the last sentence, and nothing is spoken if
    // there is none yet.
    if (request == LISTEN_WHERE) {
        where();
    } else if (!last_said.empty()) {
        speak(last_said.c_str());
    }
}

}  // namespace

// The handler is set whether or not the mode is on: the page turns the mode
// on while the game runs, and the keys reach it only while the mode is on.
void narration_start() {
    plat_set_listen_handler(on_key);
    // Traced directly because screen already starts as title, and move_to would return without
    // tracing it.
    plat_trace_screen("the title screen");
}

void narrate_screen(narr_screen s) {
    move_to(s);
    // Leaving the question drops its offer, so a later question cannot be described with an old
    // answer.
    if (s != narr_screen::question) offered_slot = -1;
    if (s == narr_screen::bonus) bonus_chosen = 0;
}

void narrate_board() {
    // Cleared even while the mode is off; otherwise letters of the previous board would show up in
    // the new phrase.
    std::memset(fallen, 0, sizeof fallen);
    if (!on()) return;
    say("A new board. " + phrase_words(true));
}

void narrate_turn() {
    if (!on()) return;
    say("Round " + std::to_string(cur_round) + " of " + std::to_string(num_rounds) + ". " +
        name_of(cur_player) + ", in light red at the " + corner[cur_player] +
        ", your turn; score " + std::to_string(player_score[cur_player]) +
        (free_cards[cur_player] ? ", a free card." : "."));
}

void narrate_square(int s) {
    if (!on()) return;
    say("The cursor stopped on " + square_words(s) + ": " + kind_words(square_kind[s]) + ".");
}

// Only stores the offer for where(); a later offer replaces it.
void narrate_offer(int slot, int candidate) {
    move_to(narr_screen::question);
    offered_slot = slot;
    offered_candidate = candidate;
}

void narrate_answer(int slot, int candidate, bool right, bool timed_out) {
    move_to(narr_screen::board);
    offered_slot = -1;
    if (!on()) return;
    std::string answer = answer_speech[candidate][slot];
    // A timeout takes precedence, so the value of right is not looked at then.
    if (timed_out)
        say("Time is up; the answer offered was " + answer + ".");
    else
        say(std::string(right ? "Right" : "Wrong") + ": " + answer + ".");
}

void narrate_points(int player, int32_t points) {
    // An award of zero is passed over in silence. The score spoken is the current one, so the
    // points must be added before this call.
    if (!on() || points == 0) return;
    say(name_of(player) + " wins " + std::to_string(points) + " points; score " +
        std::to_string(player_score[player]) + ".");
}

void narrate_free_card(bool taken) {
    if (!on()) return;
    say(taken ? name_of(cur_player) + " takes a free card."
              : name_of(cur_player) + " already holds a free card.");
}

void narrate_frozen(int count, bool game_over) {
    if (!on()) return;
    say(std::to_string(count) + (count == 1 ? " square frozen" : " squares frozen") +
        (game_over ? "; the board is frozen." : "."));
}

void narrate_thaw() {
    if (!on()) return;
    say("Every frozen square is open again.");
}

void narrate_letter(int s) {
    // Recorded before the mode check, and before phrase_words() so that the sentence includes the
    // new letter. Positions outside 0 to 29 are ignored.
    if (square_letter_pos[s] >= 0 && square_letter_pos[s] < 30)
        fallen[square_letter_pos[s]] = letter_of(s);
    if (!on()) return;
    say("The letter " + std::string(1, letter_of(s)) + " falls into the phrase. " + phrase_words());
}

void narrate_puzzle(int puzzle) {
    // Set before move_to, which reads it to choose the puzzle's name for the trace.
    puzzle_tried = puzzle;
    move_to(narr_screen::puzzle);
    if (!on()) return;
    if (puzzle == 0)
        say(labels_words(0));
    else
        say(labels_words(1) + phrase_words());
}

void narrate_setup_field(int field, const char *value, int place) {
    static const char *const names[6] = {"Number of rounds per game",
                                         "Number of questions per round",
                                         "Player 1 name",
                                         "Player 2 name",
                                         "Player 3 name",
                                         "Player 4 name"};
    std::string v = value;
    while (!v.empty() && v.back() == ' ') v.pop_back();
    // Stored even while the mode is off, for where() to use. A field of blanks only is spoken as
    // "empty".
    setup_said = std::string(names[field]) + ": " + (v.empty() ? "empty" : v) + ", place " +
                 std::to_string(place) + ".";
    if (on()) say(setup_said);
}

void narrate_bonus_count(int chosen) {
    bonus_chosen = chosen;
    if (on()) say(std::to_string(chosen) + " of 25 squares chosen.");
}

void narrate_winners() {
    if (!on()) return;
    std::string s = "The winners: ";
    // An entry of 255 holds no player and is skipped.
    for (uint8_t w : winners)
        if (w != 255) s += name_of(w) + " with " + std::to_string(player_score[w]) + ". ";
    say(s);
}

void narrate_hall(const char *tables) {
    hall_said = tables;
    move_to(narr_screen::hall);
    if (on()) say("The hall of fame. " + hall_said);
}
