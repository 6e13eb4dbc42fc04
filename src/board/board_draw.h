// How the board and its squares look.
#pragma once
#include <array>
#include <cstdint>

// The labels drawn on a chosen square: label k (1-21) is entry k - 1, twelve
// rows of five bytes, the leftmost pixel of a byte in bit 0x80.
extern const uint8_t kind_glyphs[21][60];
// The letter rows scratch area: a letter of letter_glyphs moved 4 pixels to
// the right across three bytes; letter_rows[b][row] is byte b of that row.
extern uint8_t letter_rows[3][12];

// The sparkle path round a square's border, as offsets from the cell's corner:
// points 0-19 along the top edge, 20-35 down the right edge, 36-55 along the
// bottom edge from the right, 56-71 up the left edge; stored twice in a row so
// that 72 consecutive points can start anywhere in the first 72.
struct sparkle_point {
    int8_t dx, dy;
};
constexpr std::array<sparkle_point, 144> make_sparkle_path() {
    std::array<sparkle_point, 144> p{};
    for (int i = 0; i < 144; i++) {
        int k = i % 72;
        if (k < 20)
            p[i] = {int8_t(2 * k), 0};
        else if (k < 36)
            p[i] = {39, int8_t(k - 19)};
        else if (k < 56)
            p[i] = {int8_t(38 - 2 * (k - 36)), 17};
        else
            p[i] = {0, int8_t(16 - (k - 56))};
    }
    return p;
}
inline constexpr std::array<sparkle_point, 144> sparkle_path = make_sparkle_path();

void open_square(int n);
void show_square_kind(int cell, int label);
void show_square_letter(int n);
void shift_letter_rows(int letter);
void letter_sparkle(int n);
void draw_fillin_blanks();
void clear_fillin();
void draw_player_panels(int player);
