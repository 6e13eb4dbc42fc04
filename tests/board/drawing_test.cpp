// The board's drawing, in-process: square faces, labels, letters, the
// sparkle, the fill-in line, the puzzle labels and the player panels.
#include <cstring>
#include <string>

#include "board/board_draw.h"
#include "quiz/picture_db.h"
#include "screen_fixture.h"
#include "support/case_names.h"

namespace {

using BoardDrawing = ScreenTest;

// Every label on a square and on the free-card markers: rows 0-2 and 15-17
// plain face, rows 3-14 the label's bits, white/magenta or light cyan/blue.
TEST_F(BoardDrawing, KindLabelFaces) {
    draw_covered_board();
    struct Case {
        int cell, label;
    };
    std::vector<Case> cases;
    for (int k = 1; k <= 21; k++) cases.push_back({k * 4, k});
    for (int p = 0; p < 4; p++) cases.push_back({FREE_CARD_POS + p, KIND_FREE});
    for (const Case &c : cases) {
        show_square_kind(c.cell, c.label);
        // Cells are drawn a whole video byte at a time: the markers of players
        // 1 and 3 (x = 572) take the bytes from x = 568.
        int x = square_pos[c.cell].x & ~7, y = square_pos[c.cell].y;
        int face = c.label == LABEL_FROZEN ? 11 : 15, ink = c.label == LABEL_FROZEN ? 1 : 5;
        for (int r = 0; r < 18; r++)
            for (int col = 0; col < 40; col++) {
                bool bit = r >= 3 && r <= 14 &&
                           (kind_glyphs[c.label - 1][(r - 3) * 5 + col / 8] & (0x80 >> (col % 8)));
                ASSERT_EQ(px(x + col, y + r), bit ? ink : face)
                    << "cell " << c.cell << " label " << c.label << " at " << col << "," << r;
            }
    }
    // The marker cells are where the players' free-card frames are.
    EXPECT_EQ(square_pos[FREE_CARD_POS + 3].x, 572);
    EXPECT_EQ(square_pos[FREE_CARD_POS + 3].y, 247);
}

// The tile of square n is bytes (n - 1) * 360 on: 18 rows of 20 bytes, high
// nibble first. The tile replaces whatever the cell showed.
TEST_F(BoardDrawing, OpenSquareDrawsItsTile) {
    draw_covered_board();
    for (int i = 0; i < 36000; i++) picture_buf[i] = uint8_t(i * 37 + i / 360);
    for (int n : {1, 37, 100}) {
        show_square_kind(n, KIND_TRIPLE);
        open_square(n);
        int x = square_pos[n].x, y = square_pos[n].y;
        const uint8_t *tile = picture_buf + (n - 1) * 360;
        for (int r = 0; r < 18; r++)
            for (int c = 0; c < 40; c++) {
                uint8_t b = tile[r * 20 + c / 2];
                ASSERT_EQ(px(x + c, y + r), c % 2 == 0 ? b >> 4 : b & 15)
                    << "square " << n << " at " << c << "," << r;
            }
    }
    // Neighbouring cells untouched.
    EXPECT_EQ(px(square_pos[99].x + 5, square_pos[99].y + 5), 13);
}

TEST_F(BoardDrawing, LetterRowsAreTheGlyphMovedFourPixels) {
    for (int letter = 0; letter < 28; letter++) {
        shift_letter_rows(letter);
        for (int i = 0; i < 12; i++) {
            uint32_t glyph_row =
                uint32_t(letter_glyphs[letter][i]) << 8 | letter_glyphs[letter][12 + i];
            uint32_t shifted =
                uint32_t(letter_rows[0][i]) << 16 | letter_rows[1][i] << 8 | letter_rows[2][i];
            ASSERT_EQ(shifted, glyph_row << 4) << "letter " << letter << " row " << i;
        }
    }
}

TEST_F(BoardDrawing, SquareLetterIsCentredLightRedOnWhite) {
    draw_covered_board();
    const int n = 56;
    square_letter[n] = 17;  // Q
    show_square_letter(n);
    int x = square_pos[n].x, y = square_pos[n].y;
    for (int r = 0; r < 18; r++)
        for (int c = 0; c < 40; c++) {
            bool bit = false;
            if (r >= 3 && r <= 14 && c >= 12 && c < 28) {
                int gc = c - 12;
                uint8_t b = letter_glyphs[17][(gc < 8 ? 0 : 12) + r - 3];
                bit = b & (0x80 >> (gc % 8));
            }
            ASSERT_EQ(px(x + c, y + r), bit ? 12 : 15) << c << "," << r;
        }
}

TEST_F(BoardDrawing, SparklePathRunsClockwiseTwice) {
    struct {
        int i, dx, dy;
    } points[] = {{0, 0, 0},   {1, 2, 0},   {19, 38, 0}, {20, 39, 1}, {35, 39, 16}, {36, 38, 17},
                  {55, 0, 17}, {56, 0, 16}, {71, 0, 1},  {72, 0, 0},  {143, 0, 1}};
    for (const auto &p : points) {
        EXPECT_EQ(sparkle_path[p.i].dx, p.dx) << p.i;
        EXPECT_EQ(sparkle_path[p.i].dy, p.dy) << p.i;
    }
    // 72 distinct points, all on the border of the 40 x 18 cell.
    for (int i = 0; i < 72; i++) {
        auto [dx, dy] = sparkle_path[i];
        EXPECT_TRUE(dx == 0 || dx == 39 || dy == 0 || dy == 17) << i;
        for (int j = 0; j < i; j++)
            EXPECT_FALSE(sparkle_path[j].dx == dx && sparkle_path[j].dy == dy) << i << " " << j;
    }
}

// The sparkle toggles its dots and the phrase box an even number of times:
// the square, its surroundings and the box end as they began.
TEST_F(BoardDrawing, SparkleLeavesSquareAndBoxAsTheyWere) {
    ega_panel(112, 47, 26, 52, 0, 8);
    draw_covered_board();
    std::strcpy(fillin_answer, "ab cd");
    fillin_x = 320 - 8 * 5;
    draw_fillin_blanks();
    const int n = 11;
    square_letter[n] = 3;
    square_letter_pos[n] = 3;
    show_square_letter(n);
    auto before = snapshot();
    sound_on = 1;
    letter_sparkle(n);
    EXPECT_EQ(differences(before, snapshot(), 0, 0, SCREEN_W, SCREEN_H), 0);
}

TEST_F(BoardDrawing, FillinBlanksSkipSpacesAndClearFillinEmptiesTheLine) {
    ega_panel(112, 47, 26, 52, 0, 8);
    ega_panel(542, 28, 21, 12, 0, 8);
    ega_panel(542, 52, 21, 12, 0, 8);
    auto empty = snapshot();
    std::strcpy(fillin_answer, "ab cd");
    fillin_x = 320 - 8 * 5;
    std::strcpy(puzzle_label[2], "HISTORY");
    std::strcpy(puzzle_label[3], "PHRASE");
    show_puzzle_labels(1, 0);
    std::memset(square_letter, -1, sizeof square_letter);
    std::memset(square_letter_pos, -1, sizeof square_letter_pos);
    const int squares[4] = {5, 17, 60, 98}, places[4] = {0, 1, 3, 4}, letters[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; i++) {
        square_letter[squares[i]] = int8_t(letters[i]);
        square_letter_pos[squares[i]] = int8_t(places[i]);
        square_state[squares[i]] = int8_t(i);
    }
    draw_fillin_blanks();
    // A box (light red outline) at the four letter places, nothing at the gap.
    for (int i = 0; i < 5; i++) {
        int bx = fillin_x + 16 * i;
        EXPECT_EQ(px(bx + 1, 54), i == 2 ? 9 : 12) << i;
        EXPECT_EQ(px(bx + 5, 55), 9) << i;
    }
    // Two letters won: the box replaced by the letter.
    for (int i : {1, 3}) {
        square_state[squares[i]] = STATE_CLOSED;
        int bx = fillin_x + 16 * places[i];
        ega_glyph(bx, 54, 5, 27);
        ega_glyph(bx, 54, 5, letters[i]);
    }
    clear_fillin();
    EXPECT_EQ(differences(empty, snapshot(), 0, 0, SCREEN_W, SCREEN_H), 0);
    EXPECT_EQ(fillin_revealed, 1);
    for (int n = 0; n <= 100; n++) EXPECT_EQ(square_letter[n], -1) << n;
    EXPECT_EQ(square_letter_pos[60], 3);  // the places are kept
}

struct label_case {
    int panel;
    const char *line1, *line2;
    int x1, x2;
};
class PuzzleLabels : public ScreenTest, public ::testing::WithParamInterface<label_case> {};

TEST_P(PuzzleLabels, AreCentredInTheirPanels) {
    const label_case &c = GetParam();
    std::strcpy(puzzle_label[2 * c.panel], c.line1);
    std::strcpy(puzzle_label[2 * c.panel + 1], c.line2);
    auto blank = snapshot();
    setcolor(15);
    outtextxy(c.x1, 35, c.line1);
    outtextxy(c.x2, 59, c.line2);
    auto expected = snapshot();
    restore(blank);
    setcolor(4);
    show_puzzle_labels(c.panel, 0);
    EXPECT_EQ(differences(expected, snapshot(), 0, 0, SCREEN_W, SCREEN_H), 0) << c.line1;
    EXPECT_EQ(text_colour, 15);
    // Erasing draws the same texts in the panels' light blue.
    restore(blank);
    ega_panel(8, 28, 21, 12, 0, 8);
    ega_panel(8, 52, 21, 12, 0, 8);
    ega_panel(542, 28, 21, 12, 0, 8);
    ega_panel(542, 52, 21, 12, 0, 8);
    auto panels = snapshot();
    show_puzzle_labels(c.panel, 0);
    show_puzzle_labels(c.panel, 1);
    EXPECT_EQ(differences(panels, snapshot(), 0, 0, SCREEN_W, SCREEN_H), 0) << c.line1;
}

INSTANTIATE_TEST_SUITE_P(BoardDrawing, PuzzleLabels,
                         ::testing::Values(label_case{0, "GEOGRAPHY", "PLACE", 20 + (80 - 80) / 2,
                                                      20 + (80 - 48) / 2},
                                           label_case{1, "TELEVISION", "FIELD", 548 + (80 - 88) / 2,
                                                      548 + (80 - 48) / 2},
                                           label_case{0, "", "", 56, 56}),
                         case_names({"Geography", "Television", "Empty"}));

// The player panels: the given player's lit (light blue), the others dark;
// 4 lights them all.
const int panel_name_x[4] = {8, 536, 8, 536}, panel_name_y[4] = {80, 80, 194, 194};
const int panel_frame_x[4] = {24, 560, 24, 560}, panel_frame_y[4] = {128, 128, 242, 242};

TEST_F(BoardDrawing, PlayerPanelsOfThePlayerPlayingLit) {
    draw_player_panels(2);
    for (int p = 0; p < 4; p++) {
        EXPECT_EQ(px(panel_name_x[p] + 20, panel_name_y[p] + 10), p == 2 ? 9 : 1) << p;
        EXPECT_EQ(px(panel_name_x[p] + 20, panel_name_y[p] + 34), p == 2 ? 9 : 1) << p;
        EXPECT_EQ(px(panel_frame_x[p] + 20, panel_frame_y[p] + 14), 1) << p;
    }
}

TEST_F(BoardDrawing, PlayerPanelsAllLit) {
    draw_player_panels(4);
    for (int p = 0; p < 4; p++) {
        EXPECT_EQ(px(panel_name_x[p] + 20, panel_name_y[p] + 10), 9) << p;
        EXPECT_EQ(px(panel_name_x[p] + 95, panel_name_y[p] + 34), 9) << p;  // score panel 96 x 21
        EXPECT_EQ(px(panel_name_x[p] + 96, panel_name_y[p] + 44), 1) << p;
        EXPECT_EQ(px(panel_frame_x[p] + 20, panel_frame_y[p] + 14), 9) << p;
        EXPECT_EQ(px(panel_frame_x[p] + 55, panel_frame_y[p] + 27), 1) << p;  // the outer corner
        EXPECT_EQ(px(panel_frame_x[p] + 56, panel_frame_y[p] + 14), 1) << p;
    }
}

}  // namespace
