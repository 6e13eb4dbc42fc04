// The direct drawing primitives, pixel by pixel on the frame buffer.
#include "services/ega.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "services/screen.h"
#include "state/game_state.h"

namespace {

using screen = std::vector<uint8_t>;

// Copies the frame, so later drawing leaves the copy alone; px reads the live frame and checks no
// bounds.
screen snapshot() { return screen(plat_frame(), plat_frame() + SCREEN_W * SCREEN_H); }
uint8_t px(int x, int y) { return plat_frame()[y * SCREEN_W + x]; }

// A screen of every colour, so that XOR and AND leave distinct marks.
void fill_noise() {
    // The fixed seed makes every call paint the same picture, which lets a test repaint and
    // compare two drawings. Bits 16 to 19 are taken because the low bits of such a generator
    // repeat after a short cycle.
    uint32_t s = 12345;
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++) {
        s = s * 1103515245u + 12345u;
        plat_frame()[i] = uint8_t((s >> 16) & 15);
    }
}

void clear_screen() {
    // Order matters: colour 0 blacks the screen whatever was there and leaves XOR set, so the
    // second fill turns 0 into 0 ^ 1 = 1, blue.
    ega_fill_box(0, 0, 350, 80, 0);
    ega_fill_box(0, 0, 350, 80, 1);
}

class Ega : public ::testing::Test {
  protected:
    void SetUp() override {
        headless_reset();
        reset_game_state();
        // Noise goes in last, so nothing the resets do to the frame can show in a test.
        fill_noise();
    }
};

TEST_F(Ega, ScreenClearPairLeavesBlueAndXor) {
    // Starting from AND mode shows that the pair does not depend on the mode it finds.
    ega_and_mode();
    clear_screen();
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++) ASSERT_EQ(plat_frame()[i], 1) << "pixel " << i;
    EXPECT_EQ(ega_function, EGA_FUNC_XOR);
}

// What a panel must look like, from its shape rather than its masks: the
// inner frame, the four diagonal strokes into the corners, and the fill.
bool panel_frame_pixel(int u, int v, int rows, int w) {
    if ((u == 7 || u == w - 8) && v >= 4 && v <= rows - 5) return true;
    if ((v == 4 || v == rows - 5) && u >= 7 && u <= w - 8) return true;
    for (int r = 0; r < 4; r++) {
        // Row r counts from the nearer of the top and bottom edges, so one stroke serves both ends
        // of the panel.
        if (v != r && v != rows - 1 - r) continue;
        // The stroke moves two pixels per row: column 0 in row 0, then 1-2, 3-4 and 5-6, ending
        // diagonally next to the inner frame's corner at column 7, row 4. The test on w - 1 - u
        // mirrors it to the right side.
        int lo = r == 0 ? 0 : 2 * r - 1, hi = 2 * r;
        if ((u >= lo && u <= hi) || (w - 1 - u >= lo && w - 1 - u <= hi)) return true;
    }
    return false;
}

struct panel_case {
    int x, y, rows, width_bytes;
};

class Panel : public Ega, public ::testing::WithParamInterface<panel_case> {};

TEST_P(Panel, EngravedLightBluePanelOverBlue) {
    panel_case c = GetParam();
    clear_screen();
    ega_panel(c.x, c.y, c.rows, c.width_bytes, 0, 8);
    // The panel starts at the byte holding x, so 205 becomes 200, and 5 bytes make it 40 pixels
    // wide.
    int x0 = c.x / 8 * 8, w = 8 * c.width_bytes;
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            int u = x - x0, v = y - c.y;
            int want = 1;
            if (u >= 0 && u < w && v >= 0 && v < c.rows)
                want = panel_frame_pixel(u, v, c.rows, w) ? 1 : 9;
            ASSERT_EQ(px(x, y), want) << "at (" << x << ", " << y << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Panel,
                         ::testing::Values(panel_case{112, 80, 190, 52},   // the board panel
                                           panel_case{0, 0, 10, 2},        // no plain side rows
                                           panel_case{205, 300, 12, 5}));  // x inside a byte

TEST_F(Ega, BoardPanelFrameLines) {
    clear_screen();
    ega_panel(112, 80, 190, 52, 0, 8);
    // The panel is 52 * 8 = 416 pixels wide, so its frame columns 7 and 408 fall on 119 and 520,
    // and its frame rows 4 and 185 on 84 and 265.
    for (int y = 84; y <= 265; y++) {
        EXPECT_EQ(px(119, y), 1);
        EXPECT_EQ(px(520, y), 1);
    }
    for (int x = 119; x <= 520; x++) {
        EXPECT_EQ(px(x, 84), 1);
        EXPECT_EQ(px(x, 265), 1);
    }
    EXPECT_EQ(px(120, 85), 9);
    EXPECT_EQ(px(519, 264), 9);
}

TEST_F(Ega, SpanWithNoInnerBytesDrawsTwoBytes) {
    clear_screen();
    // With 0 inner bytes the colour 7 must not appear. The masks F0 and 0F split the first byte
    // between colours 2 and 4; C0 and 03 mark the two ends of the second, leaving columns 90 to 93
    // blue.
    ega_span(80, 10, 2, 4, 7, 0xF0, 0x0F, 0xC0, 0x03, 0);
    screen s = snapshot();
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            int want = 1;
            if (y == 10 && x >= 80 && x <= 83) want = 1 ^ 2;
            if (y == 10 && x >= 84 && x <= 87) want = 1 ^ 4;
            if (y == 10 && (x == 88 || x == 89)) want = 1 ^ 2;
            if (y == 10 && (x == 94 || x == 95)) want = 1 ^ 4;
            ASSERT_EQ(s[y * SCREEN_W + x], want) << "at (" << x << ", " << y << ")";
        }
}

TEST_F(Ega, FillBoxColourZeroClearsAndRestoresXor) {
    screen before = snapshot();
    // The row argument is five less than the rows drawn, so 3 gives rows 20 to 27; x 19 falls back
    // to column 16.
    ega_fill_box(19, 20, 3, 3, 0);  // 8 rows of 3 bytes from column 16
    EXPECT_EQ(ega_function, EGA_FUNC_XOR);
    for (int y = 15; y < 33; y++)
        for (int x = 8; x < 48; x++) {
            bool inside = y >= 20 && y <= 27 && x >= 16 && x < 40;
            ASSERT_EQ(px(x, y), inside ? 0 : before[y * SCREEN_W + x]) << x << "," << y;
        }
}

TEST_F(Ega, FillBoxStopsAtTheLastRow) {
    screen before = snapshot();
    ega_fill_box(0, 340, 20, 80, 5);  // 25 rows asked, 10 on the screen
    // Stepping by 37 samples the row cheaply yet still meets every bit position within a byte, as
    // 37 and 8 share no factor.
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x += 37) {
            int want = y >= 340 ? before[y * SCREEN_W + x] ^ 5 : before[y * SCREEN_W + x];
            ASSERT_EQ(px(x, y), want);
        }
}

TEST_F(Ega, CursorAndGlyphDrawnTwiceLeaveTheScreen) {
    screen before = snapshot();
    ega_square_cursor(200, 103);
    EXPECT_NE(snapshot(), before);
    ega_square_cursor(200, 103);
    EXPECT_EQ(snapshot(), before);
    ega_glyph(301, 54, 15, 17);
    EXPECT_NE(snapshot(), before);
    ega_glyph(301, 54, 15, 17);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Ega, CursorIsAYellowOutlineOnBlack) {
    ega_fill_box(0, 0, 350, 80, 0);
    // If the cursor stayed in AND mode, the black background would remain black and no outline
    // would show.
    ega_and_mode();  // the cursor sets XOR itself
    ega_square_cursor(160, 85);
    for (int y = 80; y < 110; y++)
        for (int x = 150; x < 210; x++) {
            bool in = x >= 160 && x < 200 && y >= 85 && y < 103;
            bool edge = in && (x == 160 || x == 199 || y == 85 || y == 102);
            ASSERT_EQ(px(x, y), edge ? 14 : 0) << x << "," << y;
        }
}

TEST_F(Ega, GlyphFollowsTheLetterTable) {
    ega_fill_box(0, 0, 350, 80, 0);
    ega_glyph(64, 40, 15, 1);  // A
    const uint8_t *g = letter_glyphs[1];
    for (int r = 0; r < 12; r++)
        for (int c = 0; c < 16; c++) {
            // A glyph holds 24 bytes: 12 rows of its left half, then 12 of its right. Column 9 of
            // row r is therefore bit 0x40 of g[12 + r].
            uint8_t bits = c < 8 ? g[r] : g[12 + r];
            bool set = bits & (0x80 >> (c % 8));
            ASSERT_EQ(px(64 + c, 40 + r), set ? 15 : 0) << "row " << r << " col " << c;
        }
    // Glyph 27 and then a letter over a box already there: the box goes, the
    // letter stays.
    ega_glyph(64, 60, 15, 27);
    // The second box cancels the first by XOR, so the letter drawn next must match the one drawn
    // on untouched black at row 80.
    ega_glyph(64, 60, 15, 27);
    ega_glyph(64, 60, 15, 5);
    ega_glyph(64, 80, 15, 5);
    for (int r = 0; r < 12; r++)
        for (int c = 0; c < 16; c++) ASSERT_EQ(px(64 + c, 60 + r), px(64 + c, 80 + r));
}

// The rows of the square at each timer tick while it rises.
std::vector<screen> rising;
void snap_rising() { rising.push_back(snapshot()); }

TEST_F(Ega, SquareFrameAnimatedOverAPictureTile) {
    int x = 240, y = 121;
    screen before = snapshot();
    uint64_t t0 = plat_millis();
    rising.clear();
    plat_set_tick_handler(snap_rising);
    ega_square_frame(x, y, 13, 5, 1);
    // Taken off at once, so that no later tick adds frames to the list.
    plat_set_tick_handler(nullptr);
    screen after = snapshot();
    // At every tick a band of finished rows rises from the bottom; the rows
    // above it are still the picture.
    ASSERT_FALSE(rising.empty());
    for (const screen &s : rising) {
        auto row_is = [&](const screen &ref, int yy) {
            for (int xx = x; xx < x + 40; xx++)
                if (s[yy * SCREEN_W + xx] != ref[yy * SCREEN_W + xx]) return false;
            return true;
        };
        // Climbs from the bottom while rows already match the finished square; k ends as the
        // topmost finished row. The bounds below demand at least one finished and one untouched
        // row at each tick.
        int k = y + 18;
        while (k > y && row_is(after, k - 1)) k--;
        EXPECT_GT(k, y);
        EXPECT_LT(k, y + 18);
        for (int yy = y; yy < k; yy++) EXPECT_TRUE(row_is(before, yy)) << "row " << yy - y;
    }
    EXPECT_EQ(ega_function, EGA_FUNC_XOR);
    // The animation must take exactly 108 ms on the platform clock, 6 ms for each of the square's
    // 18 rows.
    EXPECT_EQ(plat_millis() - t0, 18u * 6u);
    for (int yy = y - 2; yy < y + 20; yy++)
        for (int xx = x - 8; xx < x + 48; xx++) {
            bool in = xx >= x && xx < x + 40 && yy >= y && yy < y + 18;
            bool edge = xx == x || xx == x + 39 || yy == y || yy == y + 17;
            int want = in ? (edge ? 5 : 13) : before[yy * SCREEN_W + xx];
            ASSERT_EQ(px(xx, yy), want) << xx << "," << yy;
        }
}

TEST_F(Ega, SquareFrameAtBoardSetUpGivesTheCoveredLook) {
    clear_screen();
    ega_panel(112, 80, 190, 52, 0, 8);
    // The colours here act on the panel's light blue 9: 9 ^ 4 = 13 inside and 9 ^ 12 = 5 on the
    // edge, the same look the animated call reaches with 13 and 5 over a picture.
    ega_square_frame(120, 85, 4, 12, 0);
    EXPECT_EQ(px(120, 85), 5);
    EXPECT_EQ(px(159, 102), 5);
    EXPECT_EQ(px(121, 86), 13);
    EXPECT_EQ(px(158, 101), 13);
    EXPECT_EQ(px(160, 85), 9);
}

// Every primitive but ega_plot works on the whole byte holding x.
TEST_F(Ega, XInsideAByteMeansTheWholeByte) {
    struct draw {
        const char *name;
        void (*at)(int x);
    };
    const draw draws[] = {
        {"span", [](int x) { ega_span(x, 30, 3, 5, 6, 0x81, 0x3C, 0xF0, 0x0F, 4); }},
        {"fill_box", [](int x) { ega_fill_box(x, 40, 6, 3, 7); }},
        {"panel", [](int x) { ega_panel(x, 60, 14, 6, 0, 8); }},
        {"square_frame", [](int x) { ega_square_frame(x, 90, 13, 5, 0); }},
        {"square_frame animated", [](int x) { ega_square_frame(x, 120, 13, 5, 1); }},
        {"square_cursor", [](int x) { ega_square_cursor(x, 150); }},
        {"byte", [](int x) { ega_byte(x, 180, 11, 0xA5); }},
        {"glyph", [](int x) { ega_glyph(x, 200, 14, 23); }},
    };
    for (const draw &d : draws) {
        // Both draws need the same background, or XOR would give different pixels even for the
        // same shape. Column 328 starts a byte (41 * 8) and 333 lies five pixels into it.
        fill_noise();
        d.at(328);
        screen aligned = snapshot();
        fill_noise();
        d.at(333);
        EXPECT_EQ(snapshot(), aligned) << d.name;
    }
    fill_noise();
    screen before = snapshot();
    // The exception: a plot changes the one pixel at 333 and leaves the other seven of its byte
    // alone.
    ega_plot(333, 7, 6);
    for (int x = 328; x < 336; x++)
        EXPECT_EQ(px(x, 7), x == 333 ? (before[7 * SCREEN_W + x] ^ 6) : before[7 * SCREEN_W + x]);
}

TEST_F(Ega, DrawingAtTheScreensEdgeStaysInTheFrame) {
    // Column 632 starts the last byte of a row, so a 40-pixel square would reach column 671, and
    // its 18 rows from 340 would reach 357, past the frame's last pixel at 639, 349.
    ega_square_frame(632, 340, 13, 5, 0);  // runs past the last byte of the screen
    ega_square_cursor(632, 345);
    ega_glyph(632, 345, 15, 8);
    ega_fill_box(600, 349, 5, 10, 3);
    ega_plot(639, 349, 2);
    SUCCEED();
}

}  // namespace
