// Dealing a new board: its picture, its 80 questions, the kind of every
// square and the letters of its fill-in phrase. The later the board in the
// game, the fewer free cards and the more hazards and big points it deals.
#include "quiz/board_deal.h"

#include <initializer_list>

#include "quiz/fillin_db.h"
#include "quiz/picture_db.h"
#include "quiz/question_db.h"
#include "state/game_state.h"

namespace {

// Squares of each point kind per level, in the order of dealing: kinds 14
// (500 points) down to 1. Every level deals 78 of them.
const uint8_t kind_counts[5][14] = {
    {1, 1, 1, 1, 1, 4, 5, 10, 10, 8, 2, 10, 12, 12}, {2, 5, 2, 2, 2, 4, 5, 10, 10, 12, 12, 6, 2, 4},
    {3, 10, 3, 3, 3, 4, 5, 10, 10, 3, 1, 1, 10, 12}, {4, 10, 12, 5, 4, 4, 5, 10, 10, 8, 1, 2, 1, 2},
    {6, 10, 13, 5, 4, 4, 5, 10, 6, 1, 2, 1, 1, 10},
};

// Draws squares until one has no kind yet (and, for the special kinds, no
// question either), and gives it the kind.
void deal_kind(int kind, bool special) {
    int s;
    do {
        s = roll(100);
    } while (square_kind[s] != -1 || (special && square_state[s] != STATE_OPEN_SPECIAL));
    square_kind[s] = int8_t(kind);
}

}  // namespace

void deal_board(uint8_t number) {
    int level = number < 4 ? number : 4;

    // The picture first: its packed record passes through the question
    // tables' memory.
    load_picture(1);
    load_questions();

    for (int s = 0; s <= 100; s++) {
        square_state[s] = STATE_OPEN_SPECIAL;
        square_kind[s] = -1;
        square_letter[s] = -1;
        square_letter_pos[s] = -1;
    }

    // One question square for each slot.
    for (int slot = 0; slot < 80; slot++) {
        int s;
        do {
            s = roll(100);
        } while (square_state[s] != STATE_OPEN_SPECIAL);
        square_state[s] = int8_t(slot);
    }

    // The 20 squares without a question: free cards and thaws, then freezes
    // and lost turns.
    for (int kind : {KIND_FREE, KIND_THAW})
        for (int i = 0; i < 9 - 2 * level; i++) deal_kind(kind, true);
    for (int kind : {KIND_FREEZE, KIND_LOSE_TURN})
        for (int i = 0; i < 2 * level + 1; i++) deal_kind(kind, true);

    // One TRIPLE and one DOUBLE, then the point kinds from 500 down to 1.
    deal_kind(KIND_TRIPLE, false);
    deal_kind(KIND_DOUBLE, false);
    for (int kind = 14; kind >= 1; kind--)
        for (int i = 0; i < kind_counts[level][14 - kind]; i++) deal_kind(kind, false);

    place_fillin();
}
