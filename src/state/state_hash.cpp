// The game state's hash after each turn (see state_hash.h). Every number goes
// in as its bytes from the lowest, so the hash is the same on every machine.
#include "state/state_hash.h"

#include "platform/platform.h"
#include "state/game_state.h"

namespace {

struct fnv1a {
    uint32_t h = 2166136261u;
    void byte(uint8_t b) {
        h ^= b;
        h *= 16777619u;
    }
    template <typename T>
    void num(T v) {
        for (unsigned i = 0; i < sizeof v; i++) byte(uint8_t(uint64_t(v) >> (8 * i)));
    }
    template <typename T, unsigned N>
    void nums(const T (&a)[N]) {
        for (const T &v : a) num(v);
    }
    void chars(const char *s, unsigned n) {
        for (unsigned i = 0; i < n; i++) byte(uint8_t(s[i]));
    }
};

}  // namespace

uint32_t game_state_hash() {
    fnv1a f;
    f.num(num_rounds);
    f.num(questions_per_round);
    f.num(last_player);
    for (const auto &name : player_name) f.chars(name, sizeof name);
    f.nums(player_score);
    f.nums(free_cards);
    f.nums(winners);
    f.num(cur_round);
    f.num(cur_player);
    f.num(cur_turn);
    f.num(board_number);
    f.num(square_points);
    f.nums(square_state);
    f.nums(square_kind);
    f.nums(square_letter);
    f.chars(picture_answer, sizeof picture_answer);
    f.chars(fillin_answer, sizeof fillin_answer);
    f.num(fillin_revealed);
    f.num(sound_on);
    f.num(voice_on);
    f.num(random_state);
    return f.h;
}

void turn_ended() {
    turns_ended++;
    plat_turn_end(turns_ended, game_state_hash());
}
