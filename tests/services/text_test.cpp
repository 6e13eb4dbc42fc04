// Text output in the 8 x 8 font, and opening the screen with its font file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "services/ega.h"
#include "services/screen.h"
#include "support/in_process.h"

namespace {

using screen = std::vector<uint8_t>;
screen snapshot() { return screen(plat_frame(), plat_frame() + SCREEN_W * SCREEN_H); }
uint8_t px(int x, int y) { return plat_frame()[y * SCREEN_W + x]; }

class Text : public InProcessGameTest {
  protected:
    void SetUp() override {
        InProcessGameTest::SetUp();
        start("");
        ASSERT_EQ(open_graphics(), 0);
        // The message panel at the bottom of the screen.
        ega_fill_box(0, 0, 350, 80, 0);
        ega_fill_box(0, 0, 350, 80, 1);
        ega_panel(96, 320, 26, 56, 0, 8);
    }
};

TEST_F(Text, PrimeTextChangesNoPixel) {
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++) plat_frame()[i] = uint8_t(i % 13);
    screen before = snapshot();
    for (int c = 0; c < 16; c++) {
        setcolor(c);
        prime_text();
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Text, WhiteMessageErasedInNineRestoresThePanel) {
    const char *msg = "Press any key to continue.";
    screen before = snapshot();
    setcolor(15);
    prime_text();
    outtextxy(220, 333, msg);
    screen shown = snapshot();
    int white = 0;
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            size_t i = size_t(y) * SCREEN_W + x;
            if (shown[i] == before[i]) continue;
            ASSERT_TRUE(x >= 220 && x < 220 + 8 * 26 && y >= 333 && y < 341) << x << "," << y;
            ASSERT_EQ(shown[i], 15);
            white++;
        }
    EXPECT_GT(white, 26 * 8);
    setcolor(9);
    prime_text();
    outtextxy(220, 333, msg);
    EXPECT_EQ(snapshot(), before);
    // The trace has both, the erasure in colour 9.
    run_to_end([] { plat_exit(0); });
    std::vector<trace_event> texts;
    for (const trace_event &e : trace("text"))
        if (e.str("s") == msg) texts.push_back(e);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].num("c"), 15);
    EXPECT_EQ(texts[1].num("c"), 9);
    EXPECT_EQ(texts[1].num("x"), 220);
    EXPECT_EQ(texts[1].num("y"), 333);
}

// The glyph's pixels take the text colour whatever the drawing function.
TEST_F(Text, GlyphPixelsTakeThePlainColourInAndOrXor) {
    ega_and_mode();
    setcolor(15);
    outtextxy(8, 8, "H");
    ega_xor_mode();
    setcolor(12);
    outtextxy(8, 24, "H");
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            uint8_t a = px(8 + c, 8 + r), b = px(8 + c, 24 + r);
            ASSERT_TRUE(a == 15 || a == 1);
            ASSERT_EQ(b, a == 15 ? 12 : 1);
        }
    // 'H' of the PC font: two stems and a bar.
    EXPECT_EQ(px(8, 8), 15);
    EXPECT_EQ(px(8 + 3, 8 + 3), 15);
    EXPECT_EQ(px(8 + 3, 8), 1);
}

TEST_F(Text, TextPastTheEdgesIsClipped) {
    setcolor(14);
    outtextxy(632, 346, "MMMM");
    outtextxy(-5, -3, "MM");
    // Only the visible parts of the first cells changed.
    EXPECT_EQ(px(632, 346), 14);  // the M's left stem
    EXPECT_EQ(px(0, 0), 14);      // the second M's left stem at x = 3
    SUCCEED();
}

struct font_case {
    const char *name;
    std::string bytes;
    friend void PrintTo(const font_case &c, std::ostream *os) { *os << c.name; }
};

std::string good_font() {
    std::ifstream f(quadrel_source_dir() + "/data/EGAVGA.BGI", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class FontFile : public InProcessGameTest, public ::testing::WithParamInterface<font_case> {};

TEST_P(FontFile, IsRefused) {
    std::ofstream("EGAVGA.BGI", std::ios::binary | std::ios::trunc) << GetParam().bytes;
    start("");
    EXPECT_NE(open_graphics(), 0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, FontFile,
    ::testing::Values(
        font_case{"empty", ""}, font_case{"bad magic", "QDFONT2" + good_font().substr(7)},
        font_case{"short", good_font().substr(0, 769)}, font_case{"long", good_font() + "x"},
        font_case{"count", good_font().substr(0, 9) + "\x5e" + good_font().substr(10)},
        font_case{"first code", good_font().substr(0, 8) + "\x21" + good_font().substr(9)}),
    [](const auto &info) {
        std::string n = info.param.name;
        for (char &c : n)
            if (c == ' ') c = '_';
        return n;
    });

// The font file and the window, on the bare fixture.
class InProcess : public InProcessGameTest {};

TEST_F(InProcess, FontFileLoadsAndNamesItsCase) {
    std::filesystem::rename("EGAVGA.BGI", "egavga.bgi");
    start("");
    EXPECT_EQ(open_graphics(), 0);
    EXPECT_EQ(text_font['A' - 32][0], 0x38);  // the PC font's 'A': ..###...
}

TEST_F(InProcess, NoWindowIsAGraphicsError) {
    start("", {"--no-display"});
    EXPECT_NE(open_graphics(), 0);
}

}  // namespace
