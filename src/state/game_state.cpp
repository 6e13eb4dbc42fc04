// The game's state variables, with their values at program start.
#include "state/game_state.h"

#include <array>
#include <cstring>
#include <utility>

uint8_t num_rounds;
uint8_t questions_per_round;
uint8_t last_player;
char player_name[4][11];

uint8_t sound_on = 1;
uint8_t voice_on;
uint8_t speech_present;
uint8_t tune_installed;
// Zero until init_program reads the port. speaker_on and speaker_off build their writes from it,
// so a call before that would clear the port's other bits.
uint8_t speaker_port_saved;
uint8_t *picture_buf;
char char_str[95][2];

int32_t player_score[4];
uint8_t free_cards[4];
uint8_t winners[4] = {255, 255, 255, 255};
char puzzle_label[4][11];

uint8_t cur_round;
uint8_t cur_player;
uint8_t cur_turn;
int8_t board_number;
int32_t square_points;
uint8_t timer_seconds;
uint32_t turns_ended;

int8_t square_state[101];
int8_t square_kind[101];
int8_t square_letter[101];
int8_t square_letter_pos[101];

namespace {

// The board squares in ten rows of ten, then the four free-card markers.
constexpr screen_pos board_pos(int n) {
    // Handled apart because -1 % 10 is -1, which would put entry 0 at x = 80.
    if (n == 0) return {0, 0};
    // Square 37 gives column 36 % 10 = 6 and row 36 / 10 = 3, so x = 360 and y = 139.
    if (n <= 100) return {int16_t(120 + 40 * ((n - 1) % 10)), int16_t(85 + 18 * ((n - 1) / 10))};
    constexpr screen_pos markers[4] = {{32, 133}, {572, 133}, {32, 247}, {572, 247}};
    return markers[n - 101];
}
template <int... N>
constexpr auto make_square_pos(std::integer_sequence<int, N...>) {
    return std::array<screen_pos, sizeof...(N)>{board_pos(N)...};
}
// Worked out at compile time, so init_square_pos can copy from it even during static
// initialization. The 105 entries are the unused 0, 100 squares and 4 markers.
constexpr auto square_pos_init = make_square_pos(std::make_integer_sequence<int, 105>{});

}  // namespace

screen_pos square_pos[105] = {};

char picture_answer[31];
char fillin_answer[31];
int16_t fillin_x;
uint8_t fillin_revealed;

char question_text[80][77];
char answer_text[4][80][40];
char question_speech[80][77];
char answer_speech[4][80][40];

uint8_t recent_pictures[20];
uint8_t recent_picture_count;
uint8_t recent_fillins[20];
uint8_t recent_fillin_count;

char round_shown[4] = "  ";
uint8_t round_one_digit = 1;
char square_shown[4] = "  ";
uint8_t square_one_digit = 1;

// A byte is enough: title_tune_tick resets it at each note change, and the longest note lasts 22
// ticks.
uint8_t tune_tick_count;
uint8_t tune_note;

int (*critical_vector)();
int (*saved_critical_vector)();
vector_t saved_tick_vector;
uint8_t text_colour = 15;
uint8_t ega_function = EGA_FUNC_XOR;
uint8_t text_font[95][8];
// From this state the first next_random() gives 1103527590 >> 16 = 16838.
uint32_t random_state = 1;

void init_square_pos() {
    for (int n = 0; n < 105; n++) square_pos[n] = square_pos_init[n];
}

// The table is in place before the game starts, whoever runs first.
[[maybe_unused]] static const bool square_pos_ready = (init_square_pos(), true);

// Only variables change here; no platform call is made, so an installed tick handler stays
// installed. picture_buf keeps its pointer because init_program allocates only when it is null,
// and clears the buffer itself.
void reset_game_state() {
    num_rounds = questions_per_round = last_player = 0;
    std::memset(player_name, 0, sizeof player_name);
    sound_on = 1;
    voice_on = speech_present = tune_installed = speaker_port_saved = 0;
    std::memset(char_str, 0, sizeof char_str);
    std::memset(player_score, 0, sizeof player_score);
    std::memset(free_cards, 0, sizeof free_cards);
    // memset can write 255 here because each slot is a single byte.
    std::memset(winners, 255, sizeof winners);
    std::memset(puzzle_label, 0, sizeof puzzle_label);
    cur_round = cur_player = cur_turn = 0;
    // The start value is 0; the -1 that marks a game without a board is not set here.
    board_number = 0;
    square_points = 0;
    timer_seconds = 0;
    turns_ended = 0;
    // Zero counts as open, since square_is_open accepts -1 and above.
    std::memset(square_state, 0, sizeof square_state);
    std::memset(square_kind, 0, sizeof square_kind);
    std::memset(square_letter, 0, sizeof square_letter);
    std::memset(square_letter_pos, 0, sizeof square_letter_pos);
    init_square_pos();
    std::memset(picture_answer, 0, sizeof picture_answer);
    std::memset(fillin_answer, 0, sizeof fillin_answer);
    fillin_x = 0;
    fillin_revealed = 0;
    std::memset(question_text, 0, sizeof question_text);
    std::memset(answer_text, 0, sizeof answer_text);
    std::memset(question_speech, 0, sizeof question_speech);
    std::memset(answer_speech, 0, sizeof answer_speech);
    std::memset(recent_pictures, 0, sizeof recent_pictures);
    recent_picture_count = 0;
    std::memset(recent_fillins, 0, sizeof recent_fillins);
    recent_fillin_count = 0;
    std::strcpy(round_shown, "  ");
    std::strcpy(square_shown, "  ");
    round_one_digit = square_one_digit = 1;
    tune_tick_count = tune_note = 0;
    critical_vector = nullptr;
    saved_critical_vector = nullptr;
    // Goes with tune_installed = 0 above: fatal_exit restores this vector only while that flag is
    // 1.
    saved_tick_vector = nullptr;
    text_colour = 15;
    ega_function = EGA_FUNC_XOR;
    std::memset(text_font, 0, sizeof text_font);
    random_state = 1;
}
